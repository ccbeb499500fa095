// The video window over a fake video capture: titles and messages of the capture's start,
// mouse selection through the scaled display, and frames reaching the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "case_name.h"
#include "core/frame_geometry.h"
#include "event_loop.h"
#include "fake_video_capture.h"
#include "ui/qt/qt_error_report.h"
#include "ui/qt/qt_notice.h"
#include "ui/qt/video_window.h"
#include "ui/video_mode.h"

namespace vantrel::testing {
namespace {

// Puts a VideoWindow on a FakeVideoCapture and checks what the user would notice: titles, message
// boxes, the selection and the painted picture. A test fills in the fake's Settings before the
// window is built, shows the window, which starts the capture, and serves events until the outcome
// has arrived. Tests of titles and start errors switch frame delivery off, while those that use
// the mouse first wait for delivered frames. Expected texts and many rectangles are derived from
// FrameWidth and FrameHeight, so they follow the size the program is built for.
const std::string W = std::to_string(FrameWidth);
const std::string H = std::to_string(FrameHeight);

// The fake outlives the window, as the program's video capture does.
struct WindowRun {
  // Must stay the first member: members are built in this order and destroyed in reverse, and
  // window is constructed from capture.
  FakeVideoCapture capture;
  VideoWindow window;
  explicit WindowRun(FakeVideoCapture::Settings settings)
      : capture(std::move(settings)), window(capture) {}
};

// Counts visible boxes only, so one that was closed but not yet deleted no longer appears. An
// empty result means that no error is on the screen.
std::vector<QString> ErrorTexts(QWidget& window) {
  std::vector<QString> texts;
  for (QMessageBox* box : window.findChildren<QMessageBox*>(QtErrorReport::BoxObjectName))
    if (box->isVisible()) texts.push_back(box->text());
  return texts;
}

// Offers a single format of exactly the build's size, so the start gets past the choice of format
// and a test can vary something else.
FakeVideoCapture::Settings FrameSizeCamera() {
  FakeVideoCapture::Settings settings;
  settings.offeredFormats = {Rgb24(FrameWidth, FrameHeight, "frame size")};
  return settings;
}

TEST(VideoWindowTest, OpensWithTheInitialTitleAndClientSize) {
  FakeVideoCapture::Settings settings = FrameSizeCamera();
  settings.deliverFrames = false;
  WindowRun run(settings);
  EXPECT_EQ(run.window.windowTitle(), "Video Capture Devices");
  EXPECT_EQ(run.window.Title(), "Video Capture Devices");
  EXPECT_EQ(run.window.size(), QSize(640, 480));
  EXPECT_FALSE(run.capture.Running()) << "the capture starts when the window is shown";
  run.window.show();
  EXPECT_EQ(run.window.Display().size(), QSize(640, 480)) << "the display fills the window";
}

// settings is a function, so each run builds its own Settings. chosenFormat is empty when the
// start ends before a format is picked. errors is compared as a whole and in order, so an empty
// list demands that no message appears.
struct StartCase {
  const char* name;
  std::function<FakeVideoCapture::Settings()> settings;
  std::string title;
  std::optional<std::string> chosenFormat;
  bool running;
  std::vector<QString> errors;
};

std::ostream& operator<<(std::ostream& out, const StartCase& c) { return out << c.name; }

class CaptureStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(CaptureStartTest, TitleMessagesAndCapture) {
  const StartCase& c = GetParam();
  FakeVideoCapture::Settings settings = c.settings();
  settings.deliverFrames = false;
  WindowRun run(settings);
  run.window.show();
  // With no expected errors the condition holds at once, as 0 >= 0. The call after it therefore
  // serves what is still pending, which also lets an unexpected box appear before the exact
  // comparison below.
  ServeEventsUntil([&] { return ErrorTexts(run.window).size() >= c.errors.size(); });
  ServePendingEvents();

  EXPECT_EQ(run.window.Title(), c.title);
  EXPECT_EQ(run.window.windowTitle().toStdString(), c.title);
  const std::optional<VideoFormat> chosen = run.capture.ChosenFormat();
  // Reduces the chosen format to its label, so the table can name a format by a string and use
  // nullopt for none.
  EXPECT_EQ(chosen ? std::optional(chosen->sourceFormat) : std::nullopt, c.chosenFormat);
  EXPECT_EQ(run.capture.Running(), c.running);
  EXPECT_EQ(ErrorTexts(run.window), c.errors);
  EXPECT_TRUE(run.window.isVisible()) << "the window stays open and usable";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CaptureStartTest,
    ::testing::Values(
        StartCase{"SeveralMatchingFormatsTakeTheFirst",
                  [] {
                    FakeVideoCapture::Settings s;
                    // Two of these have the build's size and differ only in their label, so the
                    // label tells which one was taken.
                    s.offeredFormats = {Rgb24(640, 480, "vga"),
                                        Rgb24(FrameWidth, FrameHeight, "first"),
                                        Rgb24(FrameWidth, FrameHeight, "second")};
                    return s;
                  },
                  "Vantrel [" + W + "x" + H + "]",
                  "first",
                  true,
                  {}},
        StartCase{"NoMatchingSize",
                  [] {
                    FakeVideoCapture::Settings s;
                    // Each format is off in one dimension only, so width and height must both be
                    // compared. The expected message names the first one offered: in a 320x240
                    // build that is 322x240, not 320x242.
                    s.offeredFormats = {Rgb24(FrameWidth + 2, FrameHeight, "wider"),
                                        Rgb24(FrameWidth, FrameHeight + 2, "taller")};
                    return s;
                  },
                  "Vantrel: " + W + "x" + H + "x24 Does not supported",
                  std::nullopt,
                  false,
                  {QString::fromStdString("The video source's frames are " +
                                          std::to_string(FrameWidth + 2) + "x" + H +
                                          "; this program shows only " + W + "x" + H + " frames")}},
        StartCase{
            "ConnectedAtAnotherSize",
            [] {
              FakeVideoCapture::Settings s = FrameSizeCamera();
              // The format fits, but the connection then reports another size. This is told in the
              // title and in a message while the capture goes on running, unlike the case above,
              // where nothing is started.
              s.connectedWidth = 640;
              s.connectedHeight = 480;
              return s;
            },
            "Vantrel [640x480] You must set these values to constants",
            "frame size",
            true,
            {QString::fromStdString("The video source's frames are 640x480; this program shows "
                                    "only " +
                                    W + "x" + H + " frames")}},
        StartCase{"NoDevice",
                  [] {
                    FakeVideoCapture::Settings s;
                    // Opening fails before a format is chosen, so the title keeps its initial
                    // text.
                    s.openError = "No video capture device found";
                    return s;
                  },
                  "Video Capture Devices",
                  std::nullopt,
                  false,
                  {"No video capture device found"}},
        StartCase{"RunFails",
                  [] {
                    FakeVideoCapture::Settings s = FrameSizeCamera();
                    // Fails later than the case above: a format has already been chosen, and the
                    // title shows 0x0 because no frame size was ever connected.
                    s.runError = "Could not start the camera";
                    return s;
                  },
                  "Vantrel [0x0] You must set these values to constants",
                  "frame size",
                  false,
                  {"Could not start the camera"}}),
    CaseName());

TEST(VideoWindowTest, CaptureFailuresWhileRunningAreShown) {
  FakeVideoCapture::Settings settings = FrameSizeCamera();
  settings.deliverFrames = false;
  WindowRun run(settings);
  run.window.show();
  // The failure is raised outside the main thread, and the join ensures that it was raised before
  // events are served. The box is then waited for, since it is the main thread that has to show
  // it.
  std::thread busThread([&] { run.capture.RaiseError("The device was unplugged"); });
  busThread.join();
  ASSERT_TRUE(ServeEventsUntil([&] { return !ErrorTexts(run.window).empty(); }));
  EXPECT_EQ(ErrorTexts(run.window), std::vector<QString>{"The device was unplugged"});
  EXPECT_TRUE(run.window.isVisible());
}

struct SlowStartCase {
  const char* name;
  std::string outcome;  // what the graph reports at last; empty: connected
  std::string title;
  std::vector<QString> errors;
};

std::ostream& operator<<(std::ostream& out, const SlowStartCase& c) { return out << c.name; }

class SlowStartTest : public ::testing::TestWithParam<SlowStartCase> {};

// Showing the window returns while the camera is still starting, and the window serves its
// events meanwhile; the title follows the outcome whenever it comes.
TEST_P(SlowStartTest, ShowingDoesNotWaitForTheCamera) {
  const SlowStartCase& c = GetParam();
  FakeVideoCapture::Settings settings = FrameSizeCamera();
  // Keeps the fake connecting until CompleteConnection is called, so the checks in between cannot
  // race with the outcome.
  settings.connectionHeld = true;
  settings.deliverFrames = false;
  WindowRun run(settings);
  run.window.show();
  bool served = false;
  // A zero timer fires only from the event loop, so served becoming true proves that the loop
  // turns while the connection is pending.
  QTimer::singleShot(0, [&] { served = true; });
  ASSERT_TRUE(ServeEventsUntil([&] { return served; }));
  EXPECT_EQ(run.window.Title(), "Video Capture Devices");
  EXPECT_TRUE(run.window.Controller().Connecting());

  ASSERT_TRUE(run.capture.CompleteConnection(c.outcome));
  ASSERT_TRUE(ServeEventsUntil([&] { return !run.window.Controller().Connecting(); }));
  // A second wait, because leaving the connecting state and showing the box need not happen in the
  // same event. Without expected errors it ends at once.
  ServeEventsUntil([&] { return ErrorTexts(run.window).size() >= c.errors.size(); });
  EXPECT_EQ(run.window.Title(), c.title);
  EXPECT_EQ(run.window.windowTitle().toStdString(), c.title);
  EXPECT_EQ(ErrorTexts(run.window), c.errors);
}

// The failed row ends with the same 0x0 title as a capture that fails to run at once, so a late
// failure reads like an early one.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SlowStartTest,
    ::testing::Values(SlowStartCase{"Connected", "", "Vantrel [" + W + "x" + H + "]", {}},
                      SlowStartCase{"NoVideoInTime",
                                    "Camera: no video arrived within 5 s",
                                    "Vantrel [0x0] You must set these values to constants",
                                    {"Camera: no video arrived within 5 s"}}),
    CaseName());

// Frames of another size part-way are dropped: one message, however many come, and the frames
// of the build's size go on reaching the screen.
TEST(VideoWindowTest, FramesOfAnotherSizeAreToldOnceAndTheWindowGoesOn) {
  WindowRun run(FrameSizeCamera());
  run.window.show();
  const QtDisplaySurface& surface = run.window.Display().Surface();
  ASSERT_TRUE(ServeEventsUntil([&] { return surface.Counts().shown >= 1; }));
  // Width and height are swapped, so the number of pixels stays the same: 240x320 and 320x240 both
  // have 76800. A check of the amount of data alone would let these frames through.
  for (int i = 0; i < 3; ++i) run.capture.DeliverOtherSizeFrame(FrameHeight, FrameWidth);
  ASSERT_TRUE(ServeEventsUntil([&] { return !ErrorTexts(run.window).empty(); }));
  // Read once the message is up, so the three further frames must have been shown after it.
  // Waiting for them also gives a surplus message time to appear before the messages are counted.
  const std::uint64_t shown = surface.Counts().shown;
  ASSERT_TRUE(ServeEventsUntil([&] { return surface.Counts().shown >= shown + 3; }));
  const std::vector<QString> errors = ErrorTexts(run.window);
  // Has to stop the test on failure, because errors[0] is read next.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(QString::fromStdString(H + "x" + W))) << errors[0].toStdString();
  EXPECT_TRUE(run.window.isVisible());
}

TEST(VideoWindowTest, FramesReachTheScreen) {
  WindowRun run(FrameSizeCamera());
  run.window.show();
  const QtDisplaySurface& surface = run.window.Display().Surface();
  ASSERT_TRUE(ServeEventsUntil([&] { return surface.Counts().shown >= 3; }));
  const QImage screen = run.window.Display().grab().toImage();
  std::set<QRgb> colours;
  // Sampling every seventh pixel each way is enough to tell a picture from a blank area: a 640x480
  // grab gives 92 x 69 = 6348 samples.
  for (int y = 0; y < screen.height(); y += 7)
    for (int x = 0; x < screen.width(); x += 7) colours.insert(screen.pixel(x, y));
  EXPECT_GT(colours.size(), 16u) << "the picture is blank";
}

// press and move are positions on the display, while the two rectangles are in frame pixels. A
// rectangle lists the pressed corner first and the opposite corner second, so dragging may run
// backwards and released may not.
struct DragCase {
  const char* name;
  QSize view;
  QPoint press, move;
  SelectionRect dragging;  // while the button is held
  SelectionRect released;  // after the release: the right way round
};

std::ostream& operator<<(std::ostream& out, const DragCase& c) { return out << c.name; }

// A display position is scaled by frame size over view size, and exact halves round to the even
// neighbour. In the double-size view a press at 5, 7 becomes 2.5, 3.5 and so 2, 4. The far corner
// can therefore reach the full frame width and height, one past the last pixel index.
std::vector<DragCase> DragCases() {
  const QSize frame(FrameWidth, FrameHeight);
  std::vector<DragCase> cases = {
      {"FrameSizeViewIsOneToOne", frame, {7, 9}, {100, 120}, {7, 9, 100, 120}, {7, 9, 100, 120}},
      {"DoubleSizeViewHalvesToEven",
       frame * 2,
       {5, 7},
       {2 * FrameWidth - 1, 2 * FrameHeight - 1},
       {2, 4, FrameWidth, FrameHeight},
       {2, 4, FrameWidth, FrameHeight}},
      {"DraggedUpAndLeftIsPutRightWayRound",
       frame,
       {90, 80},
       {10, 20},
       {90, 80, 10, 20},
       {10, 20, 90, 80}},
  };
  // These rows use a fixed 640x480 view, so their numbers hold for this frame size only. Columns 3
  // and 5 give 1.5 and 2.5, which both round to 2, and 639 gives 319.5, which rounds to 320.
  if (FrameWidth == 320 && FrameHeight == 240) {
    cases.push_back({"Column1", {640, 480}, {1, 1}, {3, 3}, {0, 0, 2, 2}, {0, 0, 2, 2}});
    cases.push_back({"Column5", {640, 480}, {1, 1}, {5, 5}, {0, 0, 2, 2}, {0, 0, 2, 2}});
    cases.push_back(
        {"LastPixel", {640, 480}, {1, 1}, {639, 479}, {0, 0, 320, 240}, {0, 0, 320, 240}});
  } else if (FrameWidth == 720 && FrameHeight == 780) {
    // The scale differs per axis here, 720/640 = 1.125 and 780/480 = 1.625. The press at 1, 1
    // gives 1.125, 1.625 and so 1, 2; the move to 639, 479 gives 718.875, 778.375 and so 719, 778.
    cases.push_back(
        {"LastPixel", {640, 480}, {1, 1}, {639, 479}, {1, 2, 719, 778}, {1, 2, 719, 778}});
  }
  return cases;
}

class MouseSelectionTest : public ::testing::TestWithParam<DragCase> {};

TEST_P(MouseSelectionTest, MapsTheDisplayOntoTheFrame) {
  const DragCase& c = GetParam();
  FakeVideoCapture::Settings settings = FrameSizeCamera();
  // One frame shown: the mouse acts on a picture.
  settings.pauseAfter = 1;
  WindowRun run(settings);
  run.window.show();
  run.window.resize(c.view);
  ASSERT_TRUE(ServeEventsUntil([&] { return run.capture.FramesDelivered() >= 1; }));
  // FramesDelivered counts what the fake has handed out, not what the window has taken in, so the
  // remaining events are served before the mouse is used.
  ServePendingEvents();
  DisplayWidget& display = run.window.Display();
  // The expected rectangles hold only for this exact display size, so there is no point in going
  // on with another one.
  ASSERT_EQ(display.size(), c.view);
  VideoController& controller = run.window.Controller();

  QTest::mousePress(&display, Qt::LeftButton, {}, c.press);
  EXPECT_TRUE(controller.Selecting());
  QTest::mouseMove(&display, c.move);
  EXPECT_EQ(controller.Selection(), c.dragging);
  // Released at the position of the last move, so the only change left to see is the corners being
  // put in order: 90, 80, 10, 20 becomes 10, 20, 90, 80.
  QTest::mouseRelease(&display, Qt::LeftButton, {}, c.move);
  EXPECT_FALSE(controller.Selecting());
  EXPECT_EQ(controller.Selection(), c.released);
}

// The rows come from a function because some of them depend on the frame size of the build.
INSTANTIATE_TEST_SUITE_P(Views, MouseSelectionTest, ::testing::ValuesIn(DragCases()), CaseName());

TEST(VideoWindowTest, RightButtonEndsTracking) {
  WindowRun run(FrameSizeCamera());
  run.window.show();
  DisplayWidget& display = run.window.Display();
  VideoController& controller = run.window.Controller();
  // Dragging out a selection is meant to start tracking, so frames must have arrived before the
  // mouse is used.
  ASSERT_TRUE(ServeEventsUntil([&] { return run.capture.FramesDelivered() >= 2; }));

  QTest::mousePress(&display, Qt::LeftButton, {}, {200, 150});
  QTest::mouseMove(&display, {300, 250});
  QTest::mouseRelease(&display, Qt::LeftButton, {}, {300, 250});
  ASSERT_EQ(controller.Mode(), VideoMode::ManualTrack);
  ASSERT_NE(controller.Worker(), nullptr);
  // Weak on purpose: a shared pointer held here would itself keep the worker alive, and the check
  // for expiry at the end could not succeed.
  const std::weak_ptr<TrackingWorker> worker = controller.Worker();

  QTest::mouseClick(&display, Qt::RightButton, {}, {10, 10});
  // A press acts once the picture of the frame the worker has is delivered.
  ASSERT_TRUE(ServeEventsUntil([&] { return controller.Mode() == VideoMode::Live; }));
  EXPECT_EQ(controller.Worker(), nullptr);
  EXPECT_EQ(controller.Selection(), SelectionRect{});
  EXPECT_TRUE(worker.expired()) << "the worker was stopped and freed";
}

// The recording falling behind is told at the window's foot: nothing covers the picture or
// takes the mouse, and a drag made meanwhile selects as always.
TEST(VideoWindowTest, ANoticeLeavesThePictureFreeForADrag) {
  WindowRun run(FrameSizeCamera());
  run.window.show();
  DisplayWidget& display = run.window.Display();
  VideoController& controller = run.window.Controller();
  ASSERT_TRUE(ServeEventsUntil([&] { return run.capture.FramesDelivered() >= 2; }));
  const std::string text = "The recording to x.mkv cannot keep up: frames are left out of it";
  run.window.Notices().ReportError(text);
  auto* label = run.window.findChild<QLabel*>(QtNotice::LabelObjectName);
  // The label is looked up before any events are served, whereas its becoming visible is waited
  // for.
  ASSERT_NE(label, nullptr);
  ASSERT_TRUE(ServeEventsUntil([&] { return label->isVisible(); }));
  EXPECT_EQ(label->text().toStdString(), text);
  EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
  // A notice must not take the route of the error boxes: no box appears and no modal widget holds
  // back input.
  EXPECT_TRUE(ErrorTexts(run.window).empty());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Both points lie close to the centre, away from the foot where the notice is. In a 640x480
  // display the drag runs from 290, 220 to 350, 260.
  const QPoint press(display.width() / 2 - 30, display.height() / 2 - 20);
  const QPoint release(display.width() / 2 + 30, display.height() / 2 + 20);
  // widgetAt gives the widget on top at a screen position. QTest sends its events straight to the
  // display, so the drag below would succeed even under a covering widget; this check is what
  // would reveal one.
  for (const QPoint point : {press, release})
    EXPECT_EQ(QApplication::widgetAt(display.mapToGlobal(point)), &display) << "covered";
  QTest::mousePress(&display, Qt::LeftButton, {}, press);
  QTest::mouseMove(&display, release);
  QTest::mouseRelease(&display, Qt::LeftButton, {}, release);
  ASSERT_TRUE(ServeEventsUntil([&] { return controller.Mode() == VideoMode::ManualTrack; }));
  // A second notice replaces the first.
  run.window.Notices().ReportError("second");
  // Read through the pointer found earlier, so the same label has to take the new text; a second
  // label beside it would not satisfy this.
  ASSERT_TRUE(ServeEventsUntil([&] { return label->text() == "second"; }));
}

}  // namespace
}  // namespace vantrel::testing
