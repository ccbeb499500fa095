#include "app/windows_main.h"

#include <pthread.h>

#include <QApplication>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/live_track_output.h"
#include "app/session_recording.h"
#include "core/frame_geometry.h"
#include "platform/gst_capture_graph.h"
#include "ui/frame_observer_list.h"
#include "ui/qt/frame_rate_counter.h"
#include "ui/qt/program_windows.h"
#include "ui/qt/termination_signals.h"

namespace vantrel {

namespace {

bool StatisticsWanted() {
  const char* value = std::getenv("VANTREL_STATS");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// Completes the recording and the live output once no frame is awaited any more; returns the
// exit status, 1 when the output could not be written whole.
int FinishRun(SessionRecording* recording, LiveTrackOutput* output, const ProgramOptions& options,
              int status) {
  const char* program = GeometryName();
  if (recording) {
    std::string error;
    if (!recording->Finish(error)) std::fprintf(stderr, "vantrel-%s: %s\n", program, error.c_str());
    std::fprintf(stderr, "vantrel-%s: %s\n", program, recording->Summary().c_str());
  }
  if (output) {
    std::string error;
    if (!output->Finish(options, status, error)) {
      std::fprintf(stderr, "vantrel-%s: %s\n", program, error.c_str());
      if (status == 0) status = 1;
    }
  }
  return status;
}

// What is still to be finished if the process ends from within its event loop: Qt's X11
// connection calls exit(1) when the display goes away, and no window closes then.
struct UnfinishedRun {
  SessionRecording* recording = nullptr;
  LiveTrackOutput* output = nullptr;
  const ProgramOptions* options = nullptr;
};
std::atomic<UnfinishedRun*> unfinishedRun{nullptr};

void FinishAtExit() {
  UnfinishedRun* run = unfinishedRun.exchange(nullptr);
  if (run == nullptr) return;
  const std::string why = "the windows ended before they were closed (the display was lost)";
  std::fprintf(stderr, "vantrel-%s: %s; finishing the recording and the output\n", GeometryName(),
               why.c_str());
  if (run->output) run->output->NoteFailure(why);
  // The capture may still be running: the recording takes no frame once it is being finished,
  // and the output's rows are written under its own lock.
  FinishRun(run->recording, run->output, *run->options, 1);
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
  QApplication application(argc, argv);
  // No display name: Qt would append it to every title bar, and the titles must read exactly
  // as the windows set them.
  QApplication::setApplicationName("Vantrel");
  // The windows end the program together, through ProgramWindows::Finished.
  QApplication::setQuitOnLastWindowClosed(false);
  // Until the very end, finishing included: a repeated signal must not cut it short.
  TerminationSignals termination;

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
      return 2;
    }
  }

  std::unique_ptr<SessionRecording> recording;
  if (!options.recordPath.empty()) {
    recording = std::make_unique<SessionRecording>(BuildGeometry);
    std::string error;
    if (!recording->Start(options.recordPath, options.overwrite, error)) {
      std::fprintf(stderr, "vantrel-%s: %s\n", program, error.c_str());
      return 2;
    }
  }

  const bool statistics = StatisticsWanted();
  FrameRateCounter frameRate;
  FrameObserverList observers({statistics ? &frameRate : nullptr, output.get()});
  int status = 0;
  UnfinishedRun unfinished{recording.get(), output.get(), &options};
  {
    ProgramWindows windows(*capture, observers.Single(), recording.get());
    if (recording) recording->SetErrorReport(&windows.VideoForm().Errors());
    if (output) output->SetErrorReport(&windows.VideoForm().Errors());
    QObject::connect(&termination, &TerminationSignals::Received, &windows, &ProgramWindows::Close);
    QObject::connect(&windows, &ProgramWindows::Finished, &application, &QApplication::quit,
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
    if (statistics)
      std::fprintf(stderr, "vantrel-%s: %s\n", program,
                   frameRate.Summary(windows.VideoForm().DXDraw().Surface().Counts()).c_str());
  }  // the windows go before the capture graph and the application object
  // No frame arrives any more: the capture stopped when the video window closed.
  return FinishRun(recording.get(), output.get(), options, status);
}

}  // namespace vantrel
