#include "app/windows_main.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/frame_geometry.h"
#include "platform/gst_capture_graph.h"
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
  const std::unique_ptr<CaptureGraph> capture = CreateCaptureGraph(source);

  const bool statistics = StatisticsWanted();
  FrameRateCounter frameRate;
  int status = 0;
  {
    ProgramWindows windows(*capture, statistics ? &frameRate : nullptr);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::Received, &windows, &ProgramWindows::Close);
    QObject::connect(&windows, &ProgramWindows::Finished, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    windows.Show();
    status = QApplication::exec();
    windows.Close();  // nothing left to do when a window ended the loop
    if (statistics)
      std::fprintf(stderr, "vantrel-%s: %s\n", GeometryName(),
                   frameRate.Summary(windows.VideoForm().DXDraw().Surface().Counts()).c_str());
  }  // the windows go before the capture graph and the application object
  return status;
}

}  // namespace vantrel
