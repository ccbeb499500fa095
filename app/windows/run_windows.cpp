#include "app/windows/run_windows.h"

#include <pthread.h>

#include <QApplication>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/run_settings_json.h"
#include "app/common/stderr_line.h"
#include "app/windows/display_reach.h"
#include "app/windows/live_track_output.h"
#include "app/windows/session_actions.h"
#include "app/windows/session_options.h"
#include "app/windows/session_recording.h"
#include "app/windows/stream_gap_report.h"
#include "core/frame_geometry.h"
#include "platform/camera_list.h"
#include "platform/frame_recorder.h"
#include "platform/gst_video_capture.h"
#include "ui/frame_observer_list.h"
#include "ui/qt/frame_rate_counter.h"
#include "ui/qt/program_windows.h"
#include "ui/qt/session_settings.h"
#include "ui/qt/termination_signals.h"

namespace vantrel {

namespace {

bool StatisticsWanted() {
  const char* value = std::getenv("VANTREL_STATS");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::vector<std::string> CameraNames() {
  std::vector<CameraDescription> cameras;
  std::string error;
  std::vector<std::string> names;
  if (!DescribeCameras(BuildGeometry, cameras, error)) return names;  // the capture will say why
  for (const CameraDescription& camera : cameras) names.push_back(camera.name);
  return names;
}

// Completes the recording and the live output once no frame is awaited any more; returns the
// exit status, 1 when the recording or the output could not be written whole. `actions`: the
// user's, for FILE.json; `facts`: what else the session found out.
int FinishRun(SessionRecording* recording, LiveTrackOutput* output, const ProgramOptions& options,
              const SessionActions& actions, const RunFacts& facts, int status) {
  if (recording) {
    if (const MaybeFailure failure = recording->Finish()) {
      std::fputs(ProgramLine(*failure).c_str(), stderr);
      // FILE.json says it too: the recording is unfinished.
      if (output) output->NoteFailure(failure->AfterProgramName());
      if (status == 0) status = 1;
    }
    std::fputs(ProgramLine(recording->Summary()).c_str(), stderr);
  }
  if (output) {
    // What was used and done: the actions taken, the rate the frames came at.
    ProgramOptions used = options;
    used.events = actions.Events();
    RunFacts known = facts;
    if (recording) known.recordingMinutesLeft = recording->MinutesLeft();
    if (const MaybeFailure failure = output->Finish(used, status, known)) {
      std::fputs(ProgramLine(*failure).c_str(), stderr);
      if (status == 0) status = 1;
    }
  }
  return status;
}

// What is still to be finished if the process ends from within its event loop: Qt's X11
// connection calls exit(1) when the display goes away, and no window closes then.
struct UnfinishedRun {
  // Stops the frames first: a frame that came after the recording was finished would have a
  // row without a recorded frame, and the one in the worker's hands is logged as skipped.
  VideoController* controller = nullptr;
  SessionRecording* recording = nullptr;
  LiveTrackOutput* output = nullptr;
  const ProgramOptions* options = nullptr;
  const SessionActions* actions = nullptr;
};
std::atomic<UnfinishedRun*> unfinishedRun{nullptr};

void FinishAtExit() {
  UnfinishedRun* run = unfinishedRun.exchange(nullptr);
  if (run == nullptr) return;
  const std::string why = "the windows ended before they were closed (the display was lost)";
  std::fputs(ProgramLine(why + "; finishing the recording and the output").c_str(), stderr);
  if (run->output) run->output->NoteFailure(why);
  // On the main thread, as a window's close would run it: the windows' objects are still there,
  // since exit() unwinds no stack.
  if (run->controller) run->controller->Close();
  FinishRun(run->recording, run->output, *run->options, *run->actions, RunFacts{}, 1);
}

// What a session may hand on to the next one: the choices with which the user asked for it.
struct SessionEnd {
  std::optional<SessionChoices> next;
};

// The files a session writes, opened before its windows.
struct SessionFiles {
  std::unique_ptr<LiveTrackOutput> output;
  std::unique_ptr<SessionRecording> recording;
  std::string problems;  // files a dispatcher's session goes without

  // The session starts: the files are written from here on.
  void Begin() {
    if (recording) recording->Begin();
    if (output) output->Begin();
  }
  // For a start that fails: nothing of the session is left behind.
  void Discard() {
    if (recording) recording->Discard();
    if (output) output->Discard();
  }
};

// Prepares the output and the recording of `options`, which write nothing before the session
// begins (SessionFiles::Begin), so that a start that fails leaves the user's files as they were;
// false when one cannot be written and the session came from the command line (its line said
// why). A session that the dispatcher started (`fromDispatcher`) keeps running without a file
// that cannot be written, and says so in the dispatcher.
bool OpenSessionFiles(const ProgramOptions& options, bool fromDispatcher, SessionFiles& files) {
  if (!options.outputPath.empty()) {
    files.output = std::make_unique<LiveTrackOutput>(BuildGeometry);
    if (const MaybeFailure failure = files.output->Prepare(options.outputPath)) {
      std::fputs(ProgramLine(*failure).c_str(), stderr);
      if (!fromDispatcher) return false;
      files.problems += "The track is not written: " + failure->Text() + "\n";
      files.output.reset();
    }
  }
  if (!options.recordPath.empty()) {
    files.recording = std::make_unique<SessionRecording>(BuildGeometry);
    files.recording->SetNominalRate(options.source.rate);
    if (const MaybeFailure failure =
            files.recording->Prepare(options.recordPath, options.overwrite)) {
      std::fputs(ProgramLine(*failure).c_str(), stderr);
      if (!fromDispatcher) {
        files.Discard();
        return false;
      }
      files.problems += "The session is not recorded: " + failure->AfterProgramName() + "\n";
      files.recording.reset();
    }
  }
  return true;
}

// One session of the windows on `options`, with its files opened, until they close.
int RunSession(const ProgramOptions& options, const SessionChoices& choices,
               const std::vector<std::string>& cameras, SessionFiles files,
               TerminationSignals& termination, SessionEnd& end) {
  files.Begin();
  const std::string& problems = files.problems;
  std::unique_ptr<LiveTrackOutput>& output = files.output;
  std::unique_ptr<SessionRecording>& recording = files.recording;
  CaptureSource source = options.source;
  source.live = true;  // the windows show real time and drop what they cannot keep up with
  const std::unique_ptr<VideoCapture> capture = CreateVideoCapture(source, BuildGeometry);

  if (const std::string note = IgnoredOptionNote(options); !note.empty())
    std::fputs(ProgramLine(note).c_str(), stderr);

  const bool statistics = StatisticsWanted();
  FrameRateCounter frameRate;
  // A video file plays without the frames it lacks; the user is told of the first gap.
  std::optional<StreamGapReport> gaps;
  if (source.kind == CaptureSource::Kind::VideoFile) gaps.emplace(*capture);
  FrameObserverList observers(
      {statistics ? &frameRate : nullptr, gaps ? &*gaps : nullptr, output.get()});
  // The user's actions, for FILE.json, passed on to the recording.
  SessionActions actions(recording.get());
  int status = 0;
  UnfinishedRun unfinished{nullptr, recording.get(), output.get(), &options, &actions};
  {
    ProgramWindows windows(*capture, observers.Single(), &actions,
                           TrackingSettings{options.lossThreshold});
    unfinished.controller = &windows.Video().Controller();
    if (recording) recording->SetErrorReport(&windows.Video().Notices());
    if (output) output->SetErrorReport(&windows.Video().Errors());
    if (gaps) gaps->SetErrorReport(&windows.Video().Errors());
    SessionPanel& panel = windows.Dispatcher().Session();
    panel.SetRecordingFormat(FrameRecorder::DefaultEncoderName);
    panel.SetCameras(cameras);
    panel.SetChoices(choices);
    if (!problems.empty()) {
      panel.Problem().setText(QString::fromStdString(problems).trimmed());
      panel.Problem().show();
    }
    windows.SetStatusExtras([&recording, &output, &options](SessionStatus& shown) {
      if (recording) {
        shown.recordPath = recording->Path();
        shown.recorded = recording->Recorded();
        shown.leftOut = recording->NotRecorded();
        shown.recordingWaiting = recording->Waiting();
        shown.recordingRoom = recording->Capacity();
        shown.recordingMinutesLeft = recording->MinutesLeft();
      }
      if (output) shown.trackPath = options.outputPath;
    });
    // The capture, and with it this handler, stops when the video window closes.
    capture->SetEndOfStreamHandler([&windows] { windows.SourceEnded(); });
    QObject::connect(&panel, &SessionPanel::StartRequested, &windows, [&] {
      end.next = panel.Choices();
      windows.Close();
    });
    QObject::connect(&termination, &TerminationSignals::Received, &windows, &ProgramWindows::Close);
    QObject::connect(&windows, &ProgramWindows::Finished, qApp, &QApplication::quit,
                     Qt::QueuedConnection);
    windows.Show();
    if (recording || output) {
      static const bool registered = std::atexit(FinishAtExit) == 0;
      if (registered) unfinishedRun = &unfinished;
    }
    status = QApplication::exec();
    unfinishedRun = nullptr;
    windows.Close();  // nothing left to do when a window ended the loop
    if (recording) recording->SetErrorReport(nullptr);
    if (output) output->SetErrorReport(nullptr);
    if (gaps) gaps->SetErrorReport(nullptr);
    // A source refused for its frame size showed nothing: the session failed.
    const auto [width, height] = windows.Video().Controller().OfferedFrameSize();
    if ((width != 0 || height != 0) && (width != FrameWidth || height != FrameHeight)) {
      std::fputs(
          ProgramLine("the source's frames are " + std::to_string(width) + "x" +
                      std::to_string(height) + ", this program handles only " + GeometryName())
              .c_str(),
          stderr);
      if (status == 0) status = 2;
    }
    if (statistics)
      std::fputs(
          ProgramLine(frameRate.Summary(windows.Video().Display().Surface().Counts())).c_str(),
          stderr);
  }  // the windows go before the video capture and the application object
  // No frame arrives any more: the capture stopped when the video window closed.
  RunFacts facts;
  facts.rate = UsedFrameRate(options.source, capture->Timing());
  return FinishRun(recording.get(), output.get(), options, actions, facts, status);
}

}  // namespace

int RunWindows(int argc, char** argv, const ProgramOptions& options) {
  // From the first moment: a signal that comes while the program starts waits for the event
  // loop and then closes the windows like any other.
  TerminationSignals::Install();
  // The program that started this one blocked them until now (see main.cpp).
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);

  // The remembered choices, with the command line's in their place; "Start" in the dispatcher
  // ends the session and starts the next with the choices made there, which are kept.
  const std::string program = ProgramName();
  const std::vector<std::string> cameras = CameraNames();
  const CommandLineChoices given = ChoicesGiven(std::vector<std::string>(argv + 1, argv + argc));
  SessionChoices choices = WithCommandLine(LoadSessionChoices(program), given, options, cameras);
  ProgramOptions session = SessionOptions(options, choices, given, cameras);
  // Before the application object, which ends the program when there is no display: a file
  // that cannot be written is said in one line, display or not.
  SessionFiles files;
  if (!OpenSessionFiles(session, false, files)) return 2;
  // Qt aborts when its display cannot be reached: said in one line instead, and the files just
  // opened are taken back (after them, so that a file that cannot be written is still said
  // first).
  if (const MaybeFailure unreachable = DisplayReachable()) {
    files.Discard();
    std::fputs(ProgramLine(*unreachable).c_str(), stderr);
    return 2;
  }

  QApplication application(argc, argv);
  // No display name: Qt would append it to every title bar, and the titles must read exactly
  // as the windows set them.
  QApplication::setApplicationName("Vantrel");
  // The windows end the program together, through ProgramWindows::Finished.
  QApplication::setQuitOnLastWindowClosed(false);
  // Until the very end, every session's finishing included: a repeated signal must not cut it
  // short.
  TerminationSignals termination;

  for (;;) {
    SessionEnd end;
    const int status = RunSession(session, choices, cameras, std::move(files), termination, end);
    if (!end.next) return status;
    choices = *end.next;
    SaveSessionChoices(program, choices);
    session = SessionOptions(options, choices, CommandLineChoices{}, cameras);
    files = SessionFiles{};
    OpenSessionFiles(session, true, files);
  }
}

}  // namespace vantrel
