#include "app/windows_main.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/live_track_output.h"
#include "app/run_settings_json.h"
#include "app/session_actions.h"
#include "app/session_recording.h"
#include "app/stderr_line.h"
#include "app/stream_gap_report.h"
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
    if (!recording->Start(options.recordPath, error)) {
      std::fprintf(stderr, "vantrel-%s: %s\n", program, AfterProgramName(error).c_str());
      return 2;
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
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::Received, &windows, &ProgramWindows::Close);
    QObject::connect(&windows, &ProgramWindows::Finished, &application, &QApplication::quit,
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

}  // namespace vantrel
