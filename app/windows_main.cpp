#include "app/windows_main.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/live_track_output.h"
#include "app/run_settings_json.h"
#include "app/session_actions.h"
#include "app/session_options.h"
#include "app/session_recording.h"
#include "app/stderr_line.h"
#include "app/stream_gap_report.h"
#include "core/frame_geometry.h"
#include "platform/camera_list.h"
#include "platform/gst_capture_graph.h"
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

// What a session may hand on to the next one: the choices with which the user asked for it.
struct SessionEnd {
  std::optional<SessionChoices> next;
};

// One session of the windows on `options`, until they close. A session that the dispatcher
// started (`fromDispatcher`) keeps running without a file that cannot be written, and says so
// in the dispatcher; one from the command line ends at once with status 2.
int RunSession(const ProgramOptions& options, const SessionChoices& choices,
               const std::vector<std::string>& cameras, bool fromDispatcher, SessionEnd& end) {
  std::string problems;  // files a dispatcher's session goes without
  CaptureSource source = options.source;
  source.live = true;  // the windows show real time and drop what they cannot keep up with
  const std::unique_ptr<CaptureGraph> capture = CreateCaptureGraph(source, BuildGeometry);

  const char* program = GeometryName();
  // Before any window opens: an unwritable path ends the program at once.
  std::unique_ptr<LiveTrackOutput> output;
  if (!options.outputPath.empty()) {
    output = std::make_unique<LiveTrackOutput>(BuildGeometry);
    std::string error;
    if (!output->Open(options.outputPath, error)) {
      std::fprintf(stderr, "vantrel-%s: %s\n", program, error.c_str());
      if (!fromDispatcher) return 2;
      problems += "The track is not written: " + error + "\n";
      output.reset();
    }
  }

  std::unique_ptr<SessionRecording> recording;
  if (!options.recordPath.empty()) {
    recording = std::make_unique<SessionRecording>(BuildGeometry);
    std::string error;
    if (!recording->Start(options.recordPath, error)) {
      std::fprintf(stderr, "vantrel-%s: %s\n", program, AfterProgramName(error).c_str());
      if (!fromDispatcher) return 2;
      problems += "The session is not recorded: " + AfterProgramName(error) + "\n";
      recording.reset();
    }
  }

  if (const std::string note = IgnoredOptionNote(options); !note.empty())
    std::fprintf(stderr, "vantrel-%s: %s\n", program, note.c_str());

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
  {
    ProgramWindows windows(*capture, observers.Single(), &actions, options.lossThreshold);
    if (recording) recording->SetErrorReport(&windows.VideoForm().Errors());
    if (gaps) gaps->SetErrorReport(&windows.VideoForm().Errors());
    SessionPanel& panel = windows.DispatcherForm().Session();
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
      }
      if (output) shown.trackPath = options.outputPath;
    });
    // The capture, and with it this handler, stops when the video window closes.
    capture->SetEndOfStreamHandler([&windows] { windows.SourceEnded(); });
    QObject::connect(&panel, &SessionPanel::StartRequested, &windows, [&] {
      end.next = panel.Choices();
      windows.Close();
    });
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::Received, &windows, &ProgramWindows::Close);
    QObject::connect(&windows, &ProgramWindows::Finished, qApp, &QApplication::quit,
                     Qt::QueuedConnection);
    windows.Show();
    status = QApplication::exec();
    windows.Close();  // nothing left to do when a window ended the loop
    if (recording) recording->SetErrorReport(nullptr);
    if (gaps) gaps->SetErrorReport(nullptr);
    // A source refused for its frame size showed nothing: the session failed.
    std::int32_t width = 0;
    std::int32_t height = 0;
    windows.VideoForm().Controller().OfferedFrameSize(width, height);
    if ((width != 0 || height != 0) && (width != FrameWidth || height != FrameHeight)) {
      std::fprintf(stderr,
                   "vantrel-%s: the source's frames are %dx%d, this program handles only %s\n",
                   program, width, height, program);
      if (status == 0) status = 2;
    }
    if (statistics)
      std::fprintf(stderr, "vantrel-%s: %s\n", program,
                   frameRate.Summary(windows.VideoForm().DXDraw().Surface().Counts()).c_str());
  }  // the windows go before the capture graph and the application object
  if (recording) {
    // No frame arrives any more: the capture stopped when the video window closed.
    std::string error;
    if (!recording->Finish(error))
      std::fprintf(stderr, "vantrel-%s: %s\n", program, AfterProgramName(error).c_str());
    std::fprintf(stderr, "vantrel-%s: %s\n", program,
                 AfterProgramName(recording->Summary()).c_str());
  }
  if (output) {
    // The capture has stopped: no picture is awaited any more.
    std::string error;
    // What was used and done: the actions taken, the rate the frames came at.
    ProgramOptions used = options;
    used.events = actions.Events();
    RunFacts facts;
    facts.rate = UsedFrameRate(options.source, capture->Timing());
    if (!output->Finish(used, status, error, facts)) {
      std::fprintf(stderr, "vantrel-%s: %s\n", program, error.c_str());
      if (status == 0) status = 1;
    }
  }
  return status;
}

}  // namespace

int RunWindows(int argc, char** argv, const ProgramOptions& options) {
  QApplication application(argc, argv);
  // No display name: Qt would append it to every title bar, and the titles must read exactly
  // as the windows set them.
  QApplication::setApplicationName("Vantrel");
  // The windows end the program together, through ProgramWindows::Finished.
  QApplication::setQuitOnLastWindowClosed(false);

  // The remembered choices, with the command line's in their place; "Start" in the dispatcher
  // ends the session and starts the next with the choices made there, which are kept.
  const std::string program = std::string("vantrel-") + GeometryName();
  const std::vector<std::string> cameras = CameraNames();
  const CommandLineChoices given = ChoicesGiven(std::vector<std::string>(argv + 1, argv + argc));
  SessionChoices choices = WithCommandLine(LoadSessionChoices(program), given, options, cameras);
  ProgramOptions session = SessionOptions(options, choices, given, cameras);
  for (bool fromDispatcher = false;; fromDispatcher = true) {
    SessionEnd end;
    const int status = RunSession(session, choices, cameras, fromDispatcher, end);
    if (!end.next) return status;
    choices = *end.next;
    SaveSessionChoices(program, choices);
    session = SessionOptions(options, choices, CommandLineChoices{}, cameras);
  }
}

}  // namespace vantrel
