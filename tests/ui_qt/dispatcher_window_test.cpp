// The dispatcher window: its buttons and how they drive the video window's modes.
#include <gtest/gtest.h>

#include <QTest>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "core/frame_geometry.h"
#include "event_loop.h"
#include "fake_video_capture.h"
#include "platform/test_scene.h"
#include "ui/qt/program_windows.h"
#include "ui/video_mode.h"

namespace vantrel::testing {
namespace {

// Shows the program's real windows on a fake camera and checks the dispatcher's look, its buttons
// and shortcuts, and the status text it builds from the session. Most tests go through WindowsRun,
// which shows the windows at once; those that must act before showing, or pass more to the
// windows, build them by hand. Clicks and drags go in through QTest, and their later effects are
// awaited by serving the event loop. Status tests add their own values through SetStatusExtras and
// then read the label.
FakeVideoCapture::Settings TestSceneCamera() {
  FakeVideoCapture::Settings settings;
  settings.offeredFormats = {Rgb24(FrameWidth, FrameHeight, "test scene")};
  return settings;
}

// The windows are built from the capture, so it has to be declared first: members are constructed
// in order of declaration and destroyed in reverse, which takes the windows down before the
// capture they were given.
struct WindowsRun {
  FakeVideoCapture capture;
  ProgramWindows windows;
  explicit WindowsRun(FakeVideoCapture::Settings settings)
      : capture(std::move(settings)), windows(capture) {
    windows.Show();
  }
  DispatcherWindow& dispatcher() { return windows.Dispatcher(); }
  VideoController& controller() { return windows.Video().Controller(); }
};

TEST(DispatcherWindowTest, TwoToggleButtonsSideBySideSayWhatTheyDo) {
  FakeVideoCapture::Settings settings = TestSceneCamera();
  // Only the window and its buttons are examined here, so no frames need to arrive.
  settings.deliverFrames = false;
  WindowsRun run(settings);
  DispatcherWindow& dispatcher = run.dispatcher();
  EXPECT_EQ(dispatcher.windowTitle(), "Dispatcher");
  EXPECT_EQ(dispatcher.pos(), QPoint(186, 97));
  // The width it always had; as tall as the session's choices and status need.
  EXPECT_EQ(dispatcher.width(), 498);
  // The height is checked against the size hint instead of a fixed number, so the content may grow
  // without breaking the test as long as the window grows with it.
  EXPECT_GE(dispatcher.height(), dispatcher.sizeHint().height());

  QToolButton& snapshot = dispatcher.SnapshotButton();
  QToolButton& watch = dispatcher.WatchButton();
  EXPECT_EQ(snapshot.defaultAction(), &dispatcher.SnapshotAction());
  EXPECT_EQ(snapshot.parentWidget(), &dispatcher.ButtonBar());
  EXPECT_EQ(watch.parentWidget(), &dispatcher.ButtonBar());
  // QRect::right() is the last column inside the rectangle, so the strict comparison rules out
  // even one shared column.
  EXPECT_LT(snapshot.geometry().right(), watch.geometry().left());
  EXPECT_EQ(snapshot.geometry().top(), watch.geometry().top());
  for (QToolButton* button : {&snapshot, &watch}) {
    EXPECT_TRUE(button->isCheckable());
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_FALSE(button->autoRaise()) << "a pressed-in flat button cannot be told from one up";
    EXPECT_TRUE(button->isVisible());
    // The caption fits: nothing of it is cut off.
    EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
  }
  // Copies of one QIcon share a cache key, so equal keys would mean that both buttons show the
  // same icon.
  EXPECT_NE(snapshot.icon().cacheKey(), watch.icon().cacheKey()) << "two buttons, two icons";
  EXPECT_EQ(snapshot.text(), "Snapshot background");
  EXPECT_EQ(snapshot.accessibleName(), "Snapshot background");
  EXPECT_EQ(watch.text(), "Watch");
  EXPECT_EQ(watch.accessibleName(), "Watch");
  // Each tooltip names the button and its shortcut, and stays so after a click.
  QTest::mouseClick(&snapshot, Qt::LeftButton);
  QTest::mouseClick(&watch, Qt::LeftButton);
  EXPECT_TRUE(snapshot.toolTip().contains("Snapshot background"))
      << snapshot.toolTip().toStdString();
  EXPECT_TRUE(snapshot.toolTip().contains("Ctrl+1")) << snapshot.toolTip().toStdString();
  EXPECT_TRUE(watch.toolTip().contains("Watch")) << watch.toolTip().toStdString();
  EXPECT_TRUE(watch.toolTip().contains("Ctrl+2")) << watch.toolTip().toStdString();
  // Clicking toggles the action behind the button, so the caption is checked once more: it must
  // not change with the state.
  EXPECT_EQ(snapshot.text(), "Snapshot background");
}

TEST(DispatcherWindowTest, IsShownBeforeTheVideoWindow) {
  FakeVideoCapture::Settings settings = TestSceneCamera();
  settings.deliverFrames = false;
  FakeVideoCapture capture(settings);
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
  windows.Dispatcher().installEventFilter(&spy);
  windows.Video().installEventFilter(&spy);
  windows.Show();
  // The whole list is compared, so a second Show event for either window fails the test as well as
  // a wrong order.
  EXPECT_EQ(shownOrder, (std::vector<QString>{"DispatcherWindow", "VideoWindow"}));
}

enum class Button { Snapshot, Watch };

// A click on the button, or its shortcut pressed in the given window.
void Press(WindowsRun& run, Button button, QWidget* keyboardWindow) {
  DispatcherWindow& dispatcher = run.dispatcher();
  // A null window stands for the mouse; any other value is the window that gets the keys.
  if (keyboardWindow == nullptr) {
    QTest::mouseClick(
        button == Button::Snapshot ? &dispatcher.SnapshotButton() : &dispatcher.WatchButton(),
        Qt::LeftButton);
    return;
  }
  // The keys come from the dispatcher itself, so a changed shortcut needs no change here; the
  // tooltip test is the one that spells out Ctrl+1 and Ctrl+2.
  const QKeySequence keys = button == Button::Snapshot ? DispatcherWindow::SnapshotShortcut()
                                                       : DispatcherWindow::WatchShortcut();
  QTest::keySequence(keyboardWindow, keys);
  // Events still queued after the keys are handled before returning, so that the next press and
  // the checks after the last one see the result.
  ServePendingEvents();
}

// The presses to make, in order, and the state expected after the last of them. How they are made
// is kept apart, in Input.
struct ClickCase {
  const char* name;
  std::vector<Button> clicks;
  bool snapshotChecked, watchChecked;
  VideoMode mode;
};

// The values also index the name suffixes in ButtonsCases(), so their order matters.
enum class Input { Mouse, KeysInDispatcher, KeysInVideoWindow };

// One click sequence paired with one way of entering it. CaseName reads the field called name, so
// that field has to be in the outer struct; it is a std::string because it is joined at run time.
struct ButtonsCase {
  std::string name;
  ClickCase clicks;
  Input input;
};

// GoogleTest prints a failing parameter through this operator; without it the message would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ButtonsCase& c) { return out << c.name; }

class DispatcherButtonsTest : public ::testing::TestWithParam<ButtonsCase> {};

// Each click (or its shortcut, from either window) while a selection is being tracked: the
// buttons end the tracking.
TEST_P(DispatcherButtonsTest, ToggleAndSetTheMode) {
  const ClickCase& c = GetParam().clicks;
  WindowsRun run(TestSceneCamera());
  ASSERT_TRUE(ServeEventsUntil([&] { return run.capture.FramesDelivered() >= 2; }));
  DisplayWidget& display = run.windows.Video().Display();
  // The drag spans 40 pixels each way, and the wait below makes sure it has led to manual tracking
  // before any button is pressed.
  QTest::mousePress(&display, Qt::LeftButton, {}, {300, 200});
  QTest::mouseRelease(&display, Qt::LeftButton, {}, {340, 240});
  // An action acts once the picture of a frame in the worker's hands has come.
  ASSERT_TRUE(ServeEventsUntil([&] { return run.controller().Mode() == VideoMode::ManualTrack; }));

  // Stays null for mouse input, which makes Press() click the button.
  QWidget* keyboardWindow = nullptr;
  if (GetParam().input != Input::Mouse) {
    keyboardWindow = GetParam().input == Input::KeysInDispatcher
                         ? static_cast<QWidget*>(&run.dispatcher())
                         : static_cast<QWidget*>(&run.windows.Video());
    keyboardWindow->activateWindow();
    // Qt gives a shortcut only to the active window, and activation can take a while. Without this
    // wait the keys could come too early and the case would fail as if the shortcut were broken.
    ASSERT_TRUE(QTest::qWaitForWindowActive(keyboardWindow));
  }
  for (Button button : c.clicks) Press(run, button, keyboardWindow);
  // Checked states are read right after the presses, but the mode only once the worker is gone.
  EXPECT_EQ(run.dispatcher().SnapshotButton().isChecked(), c.snapshotChecked);
  EXPECT_EQ(run.dispatcher().SnapshotAction().isChecked(), c.snapshotChecked);
  EXPECT_EQ(run.dispatcher().WatchButton().isChecked(), c.watchChecked);
  EXPECT_TRUE(ServeEventsUntil([&] { return run.controller().Worker() == nullptr; }));
  EXPECT_EQ(run.controller().Mode(), c.mode);
}

// The last two rows leave both buttons down yet expect different modes: the later press decides.
// Watch then Snapshot ends in Live although the watch button is still checked.
const ClickCase clickCases[] = {
    {"SnapshotDown", {Button::Snapshot}, true, false, VideoMode::Live},
    {"SnapshotUp", {Button::Snapshot, Button::Snapshot}, false, false, VideoMode::Live},
    {"WatchDown", {Button::Watch}, false, true, VideoMode::Watch},
    {"WatchUp", {Button::Watch, Button::Watch}, false, false, VideoMode::Live},
    {"SnapshotThenWatch", {Button::Snapshot, Button::Watch}, true, true, VideoMode::Watch},
    {"WatchThenSnapshot", {Button::Watch, Button::Snapshot}, true, true, VideoMode::Live}};

// Crosses the three inputs with the six click sequences, which gives 18 cases.
std::vector<ButtonsCase> ButtonsCases() {
  std::vector<ButtonsCase> cases;
  for (Input input : {Input::Mouse, Input::KeysInDispatcher, Input::KeysInVideoWindow})
    for (const ClickCase& clicks : clickCases) {
      const char* names[] = {"", "KeysInDispatcher", "KeysInVideoWindow"};
      // GoogleTest needs a distinct name for each case, hence the suffix: WatchDown entered with
      // KeysInDispatcher, whose value is 1, becomes WatchDownKeysInDispatcher.
      cases.push_back({clicks.name + std::string(names[static_cast<int>(input)]), clicks, input});
    }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Clicks, DispatcherButtonsTest, ::testing::ValuesIn(ButtonsCases()),
                         CaseName());

// The test scene's disc comes to rest in the middle after a background snapshot: the window
// starts tracking it by itself and arms the five-second timer that ends the tracking.
TEST(DispatcherWindowTest, SnapshotStartsTrackingAnObjectInTheMiddle) {
  FakeVideoCapture::Settings settings = TestSceneCamera();
  settings.pauseAfter = 30;  // the disc is still on its way to the middle
  WindowsRun run(settings);
  // An exact count can be waited for because the capture pauses after 30 frames; it goes on only
  // at Resume() below.
  ASSERT_TRUE(ServeEventsUntil([&] { return run.capture.FramesDelivered() == 30; }));
  QTest::mouseClick(&run.dispatcher().SnapshotButton(), Qt::LeftButton);
  ASSERT_TRUE(run.dispatcher().SnapshotButton().isChecked());
  EXPECT_EQ(run.controller().Mode(), VideoMode::Live);
  run.capture.Resume();

  // The frame limit ends the wait if tracking never starts: once the approach and rest frames have
  // passed, the check below fails on the mode instead.
  ASSERT_TRUE(ServeEventsUntil([&] {
    return run.controller().Mode() == VideoMode::AutoTrack ||
           run.capture.FramesDelivered() > TestSceneApproachFrames + TestSceneRestFrames;
  }));
  EXPECT_EQ(run.controller().Mode(), VideoMode::AutoTrack);
  EXPECT_NE(run.controller().Worker(), nullptr);
  QtSingleShotTimer& timer = run.windows.Video().AutoTrackTimer();
  // The timer may be armed after the mode changes, so it gets a wait of its own.
  ASSERT_TRUE(ServeEventsUntil([&] { return timer.IsActive(); }));
  EXPECT_EQ(timer.IntervalMs(), AutoTrackTimeoutMs);
}

// A recording that falls behind and a disk that fills: the dispatcher says both, in its status.
TEST(DispatcherWindowTest, StatusWarnsOfADiskNearlyFullAndARecordingBehind) {
  WindowsRun run(TestSceneCamera());
  double minutes = 42.0;
  // The lambda holds a reference to minutes, so assigning to the variable later changes what the
  // next status reports.
  run.windows.SetStatusExtras([&minutes](SessionStatus& status) {
    status.recordPath = "/data/session.mkv";
    status.recorded = 7;
    status.recordingWaiting = 120;
    status.recordingRoom = 360;
    status.recordingMinutesLeft = minutes;
  });
  QLabel& label = run.dispatcher().Status();
  // Asks for the text at once, so the first checks need not wait for the status to renew itself.
  run.dispatcher().RefreshStatus();
  std::string text = label.text().toStdString();
  EXPECT_NE(text.find("disk for 42 min · behind: 120 frames waiting"), std::string::npos) << text;
  // At 42 minutes the time left is shown without a warning; the same session at 4.2 minutes has to
  // bring it.
  EXPECT_EQ(text.find("nearly full"), std::string::npos) << text;
  minutes = 4.2;
  // No RefreshStatus() here: the warning has to turn up through the dispatcher's own updates.
  ASSERT_TRUE(ServeEventsUntil([&] { return label.text().contains("nearly full"); }))
      << label.text().toStdString();
  text = label.text().toStdString();
  EXPECT_NE(text.find("The disk is nearly full: the recording stops in about 4.2 min"),
            std::string::npos)
      << text;
}

// The status while a selection is tracked, with what only the program knows added.
TEST(DispatcherWindowTest, StatusTellsFramesTrackingRecordingAndTrack) {
  WindowsRun run(TestSceneCamera());
  // These values are fixed by the test, not produced by a real recording, so the exact text can be
  // checked below.
  run.windows.SetStatusExtras([](SessionStatus& status) {
    status.recordPath = "/data/session.mkv";
    status.recorded = 7;
    status.leftOut = 2;
    status.trackPath = "/data/session.csv";
  });
  QLabel& label = run.dispatcher().Status();
  ASSERT_TRUE(ServeEventsUntil([&] { return run.capture.FramesDelivered() >= 3; }));
  run.dispatcher().RefreshStatus();
  // Checked before the drag, so that the tracking text awaited later is known to come from the
  // selection.
  EXPECT_TRUE(label.text().contains("not tracking")) << label.text().toStdString();
  DisplayWidget& display = run.windows.Video().Display();

  QTest::mousePress(&display, Qt::LeftButton, {}, {300, 200});
  QTest::mouseRelease(&display, Qt::LeftButton, {}, {340, 240});
  // Both parts must be there in the same text, since the checks below read a single copy of the
  // label.
  ASSERT_TRUE(ServeEventsUntil([&] {
    return label.text().contains("tracking: score") && label.text().contains(" frames/s");
  })) << label.text().toStdString();
  const std::string text = label.text().toStdString();
  EXPECT_NE(text.find("Frame "), std::string::npos) << text;
  // Whether the selection is held or lost at this moment is left open; the status only has to say
  // one of the two.
  EXPECT_TRUE(text.find(", held") != std::string::npos || text.find(", lost") != std::string::npos)
      << text;
  EXPECT_NE(text.find("Recording to /data/session.mkv: 7 frames, 2 left out"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Track written to /data/session.csv"), std::string::npos) << text;
  // The source is still delivering, so nothing may read as if the video were over.
  EXPECT_EQ(text.find("ended"), std::string::npos) << text;
  // The frame number moves on by itself, without a click.
  const QString before = label.text();
  ASSERT_TRUE(ServeEventsUntil([&] { return label.text() != before; }));
}

// A file source that has no more frames: the dispatcher says so instead of showing the last
// frame as if the video went on.
TEST(DispatcherWindowTest, StatusSaysThatTheVideoEnded) {
  WindowsRun run(TestSceneCamera());
  // WindowsRun does not connect the end of the stream to the windows, so the test does it before
  // the stream can end.
  run.capture.SetEndOfStreamHandler([&run] { run.windows.SourceEnded(); });
  ASSERT_TRUE(ServeEventsUntil([&] { return run.capture.FramesDelivered() >= 3; }));
  run.dispatcher().RefreshStatus();
  QLabel& label = run.dispatcher().Status();
  // Rules out that the word is there from the start, which would make the wait below prove less.
  EXPECT_FALSE(label.text().contains("ended")) << label.text().toStdString();
  run.capture.EndStream();
  // Only the beginning is compared, because what follows depends on how far the video got.
  ASSERT_TRUE(ServeEventsUntil([&] { return label.text().startsWith("The video ended after "); }))
      << label.text().toStdString();
}

// The loss threshold chosen for the session reaches the tracking worker through the window.
TEST(DispatcherWindowTest, LossThresholdReachesTheTrackingWorker) {
  FakeVideoCapture capture(TestSceneCamera());
  // Built by hand, because WindowsRun passes nothing but the capture and this test needs its own
  // tracking settings.
  ProgramWindows windows(capture, nullptr, nullptr, TrackingSettings{0.25});
  windows.Show();
  ASSERT_TRUE(ServeEventsUntil([&] { return capture.FramesDelivered() >= 2; }));
  DisplayWidget& display = windows.Video().Display();
  QTest::mousePress(&display, Qt::LeftButton, {}, {300, 200});
  QTest::mouseRelease(&display, Qt::LeftButton, {}, {340, 240});
  const auto worker = windows.Video().Controller().Worker();
  // Read straight after the release, without serving events: the worker has to exist as soon as
  // the drag ends. The assertion also keeps the next line from going through a null pointer.
  ASSERT_NE(worker, nullptr);
  // 0.25 is exact in binary floating point, so plain equality works for a value that is only
  // handed on.
  EXPECT_EQ(worker->LossThreshold(), 0.25);
}

}  // namespace
}  // namespace vantrel::testing
