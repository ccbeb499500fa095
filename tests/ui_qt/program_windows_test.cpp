// The program's end: whichever way the windows are closed while a worker is tracking, the
// capture stops, the worker ends, and nothing queued for the main thread touches a window
// that is gone.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <csignal>
#include <functional>
#include <memory>
#include <ostream>

#include "case_name.h"
#include "event_loop.h"
#include "fake_video_capture.h"
#include "ui/qt/program_windows.h"
#include "ui/qt/termination_signals.h"
#include "ui/video_mode.h"

namespace vantrel::testing {
namespace {

struct CloseCase {
  const char* name;
  std::function<void(ProgramWindows&)> close;
};

std::ostream& operator<<(std::ostream& out, const CloseCase& c) { return out << c.name; }

class TrackingWindowsTest : public ::testing::Test {
 protected:
  // Shows the windows on the test scene and selects a rectangle, so that a worker tracks it.
  void StartTracking() {
    FakeVideoCapture::Settings settings;
    settings.offeredFormats = {Rgb24(FrameWidth, FrameHeight, "test scene")};
    settings.frameInterval = std::chrono::milliseconds(2);
    capture = std::make_unique<FakeVideoCapture>(settings);
    windows = std::make_unique<ProgramWindows>(*capture);
    windows->Show();
    VideoController& controller = windows->Video().Controller();
    const QtDisplaySurface& surface = windows->Video().Display().Surface();
    ASSERT_TRUE(ServeEventsUntil([&] { return capture->FramesDelivered() >= 2; }));

    DisplayWidget& display = windows->Video().Display();
    QTest::mousePress(&display, Qt::LeftButton, {}, {250, 180});
    QTest::mouseMove(&display, {330, 260});
    QTest::mouseRelease(&display, Qt::LeftButton, {}, {330, 260});
    // Were a worker's frame in flight (an earlier test's measurement can start one while the
    // button is held), the release would act once its picture came.
    ASSERT_TRUE(ServeEventsUntil([&] { return controller.Mode() == VideoMode::ManualTrack; }));
    worker = controller.Worker();
    // The worker's pictures reach the screen...
    const auto shownBefore = surface.Counts().shown;
    ASSERT_TRUE(ServeEventsUntil([&] { return surface.Counts().shown >= shownBefore + 3; }));
    // ...and while the main thread is busy the next one waits for it to be delivered.
    QThread::msleep(100);
  }

  std::unique_ptr<FakeVideoCapture> capture;
  std::unique_ptr<ProgramWindows> windows;
  std::weak_ptr<TrackingWorker> worker;
};

class ClosingTest : public TrackingWindowsTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingTest, EndsCleanlyWhileAWorkerTracks) {
  ASSERT_NO_FATAL_FAILURE(StartTracking());
  QSignalSpy finished(windows.get(), &ProgramWindows::Finished);
  VideoController& controller = windows->Video().Controller();

  GetParam().close(*windows);
  EXPECT_TRUE(windows->Closed());
  EXPECT_EQ(finished.count(), 1);
  EXPECT_TRUE(controller.Closed());
  EXPECT_TRUE(worker.expired()) << "the worker was stopped and joined";
  EXPECT_TRUE(capture->Stopped());
  EXPECT_FALSE(windows->Video().isVisible());
  EXPECT_FALSE(windows->Dispatcher().isVisible());

  // Whatever was queued for the windows runs or is dropped, before and after they are gone.
  ServePendingEvents();
  windows.reset();
  ServePendingEvents();
  capture.reset();
}

TEST_F(TrackingWindowsTest, DestroyingTheWindowsWithoutClosingStopsEverything) {
  ASSERT_NO_FATAL_FAILURE(StartTracking());
  windows.reset();
  EXPECT_TRUE(worker.expired());
  EXPECT_TRUE(capture->Stopped());
  ServePendingEvents();
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ClosingTest,
    ::testing::Values(CloseCase{"VideoWindow", [](ProgramWindows& w) { w.Video().close(); }},
                      CloseCase{"Dispatcher", [](ProgramWindows& w) { w.Dispatcher().close(); }},
                      CloseCase{"Termination",
                                [](ProgramWindows& w) {
                                  TerminationSignals termination;
                                  ASSERT_TRUE(termination.Installed());
                                  QObject::connect(&termination, &TerminationSignals::Received, &w,
                                                   &ProgramWindows::Close);
                                  std::raise(SIGTERM);
                                  ASSERT_TRUE(ServeEventsUntil([&] { return w.Closed(); }));
                                }},
                      CloseCase{"ProgramEnd", [](ProgramWindows& w) { w.Close(); }}),
    CaseName());

}  // namespace
}  // namespace vantrel::testing
