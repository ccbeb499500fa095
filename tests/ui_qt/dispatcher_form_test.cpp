// The dispatcher window: its buttons and how they drive the video window's modes.
#include <gtest/gtest.h>

#include <QTest>
#include <ostream>
#include <vector>

#include "case_name.h"
#include "event_loop.h"
#include "fake_capture_graph.h"
#include "platform/test_scene.h"
#include "ui/qt/program_windows.h"
#include "ui/video_mode.h"

namespace vantrel::testing {
namespace {

// Shows the program's real windows on a fake capture graph and checks the dispatcher's look, the
// order in which the windows appear and the modes its two buttons lead to. The settings are
// complete before the capture is built from them. Tests that look only at freshly shown windows
// turn frame delivery off; the others serve the event loop until a frame count or a mode is
// reached, then act and check. The button cases first drag a selection, so that their clicks meet
// a controller that is already tracking.
FakeCaptureGraph::Settings TestSceneCamera() {
  FakeCaptureGraph::Settings settings;
  settings.mediaTypes = {Rgb24(FrameWidth, FrameHeight, "test scene")};
  return settings;
}

// The windows are built from the capture, so it has to be declared first: members are constructed
// in order of declaration and destroyed in reverse, which takes the windows down before the
// capture they were given.
struct WindowsRun {
  FakeCaptureGraph capture;
  ProgramWindows windows;
  explicit WindowsRun(FakeCaptureGraph::Settings settings)
      : capture(std::move(settings)), windows(capture) {
    windows.Show();
  }
  TDispatcherForm& dispatcher() { return windows.DispatcherForm(); }
  VideoController& controller() { return windows.VideoForm().Controller(); }
};

TEST(DispatcherFormTest, TwoBlankToggleButtonsSideBySide) {
  FakeCaptureGraph::Settings settings = TestSceneCamera();
  settings.deliverFrames = false;
  WindowsRun run(settings);
  TDispatcherForm& dispatcher = run.dispatcher();
  EXPECT_EQ(dispatcher.windowTitle(), "Dispatcher");
  EXPECT_EQ(dispatcher.pos(), QPoint(186, 97));
  EXPECT_EQ(dispatcher.size(), QSize(498, 58));

  QToolButton& snapshot = dispatcher.ToolButton1();
  QToolButton& watch = dispatcher.ToolButton2();
  EXPECT_EQ(snapshot.defaultAction(), &dispatcher.SnapShotBackgroundAction());
  EXPECT_EQ(snapshot.parentWidget(), &dispatcher.ToolBar1());
  EXPECT_EQ(watch.parentWidget(), &dispatcher.ToolBar1());
  // QRect::right() is the last column inside the rectangle, so a button at 0 that is 23 wide ends
  // at 22 and the next may start at 23. With the equal tops below, this means one row without
  // overlap.
  EXPECT_LT(snapshot.geometry().right(), watch.geometry().left());
  EXPECT_EQ(snapshot.geometry().top(), watch.geometry().top());
  for (QToolButton* button : {&snapshot, &watch}) {
    EXPECT_TRUE(button->isCheckable());
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_TRUE(button->icon().isNull());
    EXPECT_FALSE(button->autoRaise()) << "a flat blank button cannot be seen";
    EXPECT_TRUE(button->isVisible());
  }
  // With neither text nor icon, the tooltip and the accessible name are what tells the two buttons
  // apart.
  EXPECT_EQ(snapshot.toolTip(), "Snapshot background");
  EXPECT_EQ(snapshot.accessibleName(), "Snapshot background");
  EXPECT_EQ(watch.toolTip(), "Watch");
  EXPECT_EQ(watch.accessibleName(), "Watch");
}

TEST(DispatcherFormTest, IsShownBeforeTheVideoWindow) {
  FakeCaptureGraph::Settings settings = TestSceneCamera();
  settings.deliverFrames = false;
  FakeCaptureGraph capture(settings);
  // Built by hand, because WindowsRun shows the windows in its constructor and the spy must be
  // installed before that.
  ProgramWindows windows(capture);
  std::vector<QString> shownOrder;
  struct ShowSpy : QObject {
    std::vector<QString>& order;
    explicit ShowSpy(std::vector<QString>& o) : order(o) {}
    // Returning false lets the event go on to the window, so watching does not change how it is
    // shown.
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Show) order.push_back(watched->objectName());
      return false;
    }
  } spy(shownOrder);
  windows.DispatcherForm().installEventFilter(&spy);
  windows.VideoForm().installEventFilter(&spy);
  windows.Show();
  // The whole list is compared, so a second Show event for either window fails the test as well as
  // a wrong order.
  EXPECT_EQ(shownOrder, (std::vector<QString>{"DispatcherForm", "VideoForm"}));
}

enum class Button { Snapshot, Watch };

// The clicks to make, in order, and the state expected after the last of them.
struct ClickCase {
  const char* name;
  std::vector<Button> clicks;
  bool snapshotChecked, watchChecked;
  std::uint8_t mode;
};

// GoogleTest prints a failing parameter through this operator; without it the message would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ClickCase& c) { return out << c.name; }

class DispatcherButtonsTest : public ::testing::TestWithParam<ClickCase> {};

// Each click while a selection is being tracked: the buttons end the tracking.
TEST_P(DispatcherButtonsTest, ToggleAndSetTheMode) {
  const ClickCase& c = GetParam();
  WindowsRun run(TestSceneCamera());
  ASSERT_TRUE(ServeEventsUntil([&] { return run.capture.FramesDelivered() >= 2; }));
  DisplayWidget& display = run.windows.VideoForm().DXDraw();
  QTest::mousePress(&display, Qt::LeftButton, {}, {300, 200});
  QTest::mouseRelease(&display, Qt::LeftButton, {}, {340, 240});
  // An action acts once the picture of a frame in the worker's hands has come.
  ASSERT_TRUE(ServeEventsUntil([&] { return run.controller().Mode() == ModeManualTrack; }));

  // The clicks follow each other without waiting for the worker to end.
  for (Button button : c.clicks)
    QTest::mouseClick(button == Button::Snapshot ? &run.dispatcher().ToolButton1()
                                                 : &run.dispatcher().ToolButton2(),
                      Qt::LeftButton);
  // Checked states are read right after the clicks, but the mode only once the worker is gone.
  EXPECT_EQ(run.dispatcher().ToolButton1().isChecked(), c.snapshotChecked);
  EXPECT_EQ(run.dispatcher().SnapShotBackgroundAction().isChecked(), c.snapshotChecked);
  EXPECT_EQ(run.dispatcher().ToolButton2().isChecked(), c.watchChecked);
  EXPECT_TRUE(ServeEventsUntil([&] { return run.controller().Worker() == nullptr; }));
  EXPECT_EQ(run.controller().Mode(), c.mode);
}

// The last two cases leave both buttons down yet expect different modes: the later click decides.
// Watch then Snapshot ends in ModeLive although the watch button is still checked.
INSTANTIATE_TEST_SUITE_P(
    Clicks, DispatcherButtonsTest,
    ::testing::Values(
        ClickCase{"SnapshotDown", {Button::Snapshot}, true, false, ModeLive},
        ClickCase{"SnapshotUp", {Button::Snapshot, Button::Snapshot}, false, false, ModeLive},
        ClickCase{"WatchDown", {Button::Watch}, false, true, ModeWatch},
        ClickCase{"WatchUp", {Button::Watch, Button::Watch}, false, false, ModeLive},
        ClickCase{"SnapshotThenWatch", {Button::Snapshot, Button::Watch}, true, true, ModeWatch},
        ClickCase{"WatchThenSnapshot", {Button::Watch, Button::Snapshot}, true, true, ModeLive}),
    CaseName());

// The test scene's disc comes to rest in the middle after a background snapshot: the window
// starts tracking it by itself and arms the five-second timer that ends the tracking.
TEST(DispatcherFormTest, SnapshotStartsTrackingAnObjectInTheMiddle) {
  FakeCaptureGraph::Settings settings = TestSceneCamera();
  settings.pauseAfter = 30;  // the disc is still on its way to the middle
  WindowsRun run(settings);
  // An exact count can be waited for because the capture pauses after 30 frames; it goes on only
  // at Resume() below.
  ASSERT_TRUE(ServeEventsUntil([&] { return run.capture.FramesDelivered() == 30; }));
  QTest::mouseClick(&run.dispatcher().ToolButton1(), Qt::LeftButton);
  ASSERT_TRUE(run.dispatcher().ToolButton1().isChecked());
  EXPECT_EQ(run.controller().Mode(), ModeLive);
  run.capture.Resume();

  // The frame limit ends the wait if tracking never starts: once the approach and rest frames have
  // passed, the check below fails on the mode instead.
  ASSERT_TRUE(ServeEventsUntil([&] {
    return run.controller().Mode() == ModeAutoTrack ||
           run.capture.FramesDelivered() > TestSceneApproachFrames + TestSceneRestFrames;
  }));
  EXPECT_EQ(run.controller().Mode(), ModeAutoTrack);
  EXPECT_NE(run.controller().Worker(), nullptr);
  QtSingleShotTimer& timer = run.windows.VideoForm().TerminateAutoMethodTimer();
  // The timer may be armed after the mode changes, so it gets a wait of its own.
  ASSERT_TRUE(ServeEventsUntil([&] { return timer.IsActive(); }));
  EXPECT_EQ(timer.IntervalMs(), TerminateAutoMethodIntervalMs);
}

}  // namespace
}  // namespace vantrel::testing
