#include "app/windows_main.h"

#include <QApplication>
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

}  // namespace

int RunWindows(int argc, char** argv, const ProgramOptions& options) {
  QApplication application(argc, argv);
  // No display name: Qt would append it to every title bar, and the titles must read exactly
  // as the windows set them.
  QApplication::setApplicationName("Vantrel");
  // The windows end the program together, through ProgramWindows::Finished.
  QApplication::setQuitOnLastWindowClosed(false);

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
  {
    ProgramWindows windows(*capture, observers.Single(), recording.get());
    if (recording) recording->SetErrorReport(&windows.VideoForm().Errors());
    if (output) output->SetErrorReport(&windows.VideoForm().Errors());
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::Received, &windows, &ProgramWindows::Close);
    QObject::connect(&windows, &ProgramWindows::Finished, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    windows.Show();
    status = QApplication::exec();
    windows.Close();  // nothing left to do when a window ended the loop
    if (recording) recording->SetErrorReport(nullptr);
    if (output) output->SetErrorReport(nullptr);
    if (statistics)
      std::fprintf(stderr, "vantrel-%s: %s\n", program,
                   frameRate.Summary(windows.VideoForm().DXDraw().Surface().Counts()).c_str());
  }  // the windows go before the capture graph and the application object
  if (recording) {
    // No frame arrives any more: the capture stopped when the video window closed.
    std::string error;
    if (!recording->Finish(error)) std::fprintf(stderr, "vantrel-%s: %s\n", program, error.c_str());
    std::fprintf(stderr, "vantrel-%s: %s\n", program, recording->Summary().c_str());
  }
  if (output) {
    // The capture has stopped: no picture is awaited any more.
    std::string error;
    if (!output->Finish(options, status, error)) {
      std::fprintf(stderr, "vantrel-%s: %s\n", program, error.c_str());
      if (status == 0) status = 1;
    }
  }
  return status;
}

}  // namespace vantrel
