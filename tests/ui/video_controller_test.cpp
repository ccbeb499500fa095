#include "ui/video_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "core/core_fixture.h"
#include "core/foreground_measure.h"
#include "core/frame_core.h"
#include "core/intensity_pipeline.h"
#include "tests/ui/controller_fakes.h"
#include "ui/format_negotiation.h"

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> TexturedFrame(std::int32_t shift = 0) {
  std::vector<std::uint8_t> frame(FrameBytes, 0);
  for (std::int32_t y = 0; y < FrameHeight; ++y)
    for (std::int32_t x = 0; x < FrameWidth; ++x)
      frame[3 * static_cast<std::size_t>(PictureIndex(x, y)) + 1] =
          static_cast<std::uint8_t>(TextureValue(x - shift, y) % 256);
  return frame;
}

VideoFormat Rgb24(std::int32_t width, std::int32_t height, std::string name = {}) {
  VideoFormat type;
  type.width = width;
  type.height = height;
  type.sourceFormat = std::move(name);
  return type;
}

std::string Format(const char* pattern, std::int32_t a, std::int32_t b) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// Holds a worker's next wake-up until the test lets it go, and counts the passes that got as
// far as their delivery (every worker of the window reports here).
class PassGate {
 public:
  void HoldNextWakeUp() {
    std::lock_guard lock(mutex_);
    holdNext_ = true;
  }
  void At(PassPoint point) {
    std::unique_lock lock(mutex_);
    if (point == PassPoint::WokenUp && holdNext_) {
      holdNext_ = false;
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !held_; });
    }
    if (point == PassPoint::BeforeDelivery) {
      ++passesDone_;
      changed_.notify_all();
    }
  }
  bool WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return held_; });
  }
  // Lets the held worker go and waits until its pass is done or the worker has ended.
  void LetGoAndWait(const TrackingWorker& worker) {
    std::unique_lock lock(mutex_);
    const int before = passesDone_;
    held_ = false;
    changed_.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (passesDone_ == before && !worker.Ended() && std::chrono::steady_clock::now() < deadline)
      changed_.wait_for(lock, 1ms);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holdNext_ = false;
  bool held_ = false;
  int passesDone_ = 0;
};

class ControllerTest : public ::testing::Test {
 protected:
  ControllerTest() {
    capture_.offeredFormats = {Rgb24(FrameWidth, FrameHeight)};
    capture_.connectedWidth = FrameWidth;
    capture_.connectedHeight = FrameHeight;
  }

  VideoController& Controller() {
    if (!controller_) {
      VideoControllerPorts ports;
      ports.capture = &capture_;
      ports.surface = &surface_;
      ports.title = &title_;
      ports.errors = &errors_;
      ports.autoTrackTimer = &timer_;
      ports.postToMainThread = [this](std::function<void()> task) {
        mainThread_.Post(std::move(task));
      };
      ports.observer = &observer_;
      controller_ = std::make_unique<VideoController>(std::move(ports));
      controller_->SetWorkerFactory(
          WorkersCalling([this](PassPoint point) { passGate_.At(point); }));
    }
    return *controller_;
  }

  // The window's frame core, held until the end of the caller's statement (or of the scope of
  // the variable that takes it).
  FrameCore::Hold Frame() { return FrameCore::Hold(Controller().Core()); }

  // Shows the window and takes the connection's outcome, as the main loop would.
  void Show() {
    Controller().PrepareLiveFrame();
    Controller().StartCapture();
    mainThread_.RunPending();
  }

  // Delivers a frame on a capture thread of its own, then serves the main thread until any
  // tracking worker has delivered its picture.
  void Deliver(const std::vector<std::uint8_t>& frame, std::size_t length = FrameBytes) {
    std::thread capture([&] { capture_.Deliver(frame.data(), length); });
    capture.join();
    if (auto worker = Controller().Worker()) {
      bool idle = false;
      std::thread waiter([&] {
        worker->WaitUntilIdle();
        mainThread_.Post([&] { idle = true; });
      });
      EXPECT_TRUE(mainThread_.RunUntil([&] { return idle; }, 10s));
      waiter.join();
    }
    mainThread_.RunPending();
  }

  // Mouse in frame coordinates (the view is exactly the frame).
  void Press(HeldKeys shift, std::int32_t x, std::int32_t y) {
    const MouseButton button = (shift & LeftButtonHeld)    ? MouseButton::Left
                               : (shift & RightButtonHeld) ? MouseButton::Right
                                                           : MouseButton::Middle;
    Controller().MousePressed(button, shift, x, y, FrameWidth, FrameHeight);
  }
  void Move(std::int32_t x, std::int32_t y) {
    Controller().MouseMoved(LeftButtonHeld, x, y, FrameWidth, FrameHeight);
  }
  void Release(std::int32_t x, std::int32_t y) {
    Controller().MouseReleased(MouseButton::Left, 0, x, y, FrameWidth, FrameHeight);
  }
  void Select(SelectionRect rect) {
    Press(LeftButtonHeld, rect.left, rect.top);
    Release(rect.right, rect.bottom);
  }

  FakeCapture capture_;
  RecordingSurface surface_;
  FakeTitle title_;
  FakeErrors errors_;
  FakeTimer timer_;
  RecordingObserver observer_;
  TaskQueue mainThread_;
  PassGate passGate_;
  std::unique_ptr<VideoController> controller_;
};

struct TitleCase {
  const char* name;
  bool openSucceeds;
  VideoFormatList offeredFormats;
  std::int32_t connectedWidth, connectedHeight;
  std::string expectedTitle;
  std::string expectedFormat;  // sourceFormat of the entry set, empty when none
  bool framesHandled;
  friend void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.name; }
};

class TitleTest : public ControllerTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleTest, ShowNegotiatesTheFormatAndTellsTheOutcomeInTheTitle) {
  const TitleCase& c = GetParam();
  capture_.openSucceeds = c.openSucceeds;
  capture_.offeredFormats = c.offeredFormats;
  capture_.connectedWidth = c.connectedWidth;
  capture_.connectedHeight = c.connectedHeight;
  Show();
  EXPECT_EQ(title_.Title(), c.expectedTitle);
  if (c.expectedFormat.empty()) {
    EXPECT_TRUE(capture_.formatsSet.empty());
  } else {
    ASSERT_EQ(capture_.formatsSet.size(), 1u);
    EXPECT_EQ(capture_.formatsSet[0].sourceFormat, c.expectedFormat);
  }
  EXPECT_EQ(capture_.HasFrameHandler(), c.framesHandled);
  // A source refused for its size is told with both sizes; one that gave no size is not.
  const auto [width, height] = Controller().OfferedFrameSize();
  if (!c.openSucceeds) {
    EXPECT_EQ(errors_.Messages(), std::vector<std::string>{"No video capture device found"});
  } else if (!c.framesHandled && (width != 0 || height != 0)) {
    EXPECT_EQ(errors_.Messages(), std::vector<std::string>{WrongFrameSizeMessage(width, height)});
  } else {
    EXPECT_TRUE(errors_.Messages().empty());
  }
  // Frames are drawn exactly when they are handled.
  Deliver(TexturedFrame());
  EXPECT_EQ(surface_.TakeOperations().empty(), !c.framesHandled);
}

// What the source offered, for a refusal that names it: the first format when none has the
// build's size, else the size the capture connected at.
TEST_F(ControllerTest, TellsTheFrameSizeTheSourceOffered) {
  struct Case {
    VideoFormatList offeredFormats;
    std::int32_t connectedWidth, connectedHeight, width, height;
  };
  const Case cases[] = {
      {{Rgb24(640, 480), Rgb24(100, 80)}, 0, 0, 640, 480},
      {{}, 0, 0, 0, 0},
      {{Rgb24(FrameWidth, FrameHeight)}, 640, 480, 640, 480},
      {{Rgb24(FrameWidth, FrameHeight)}, FrameWidth, FrameHeight, FrameWidth, FrameHeight},
  };
  for (const Case& c : cases) {
    controller_.reset();
    capture_.offeredFormats = c.offeredFormats;
    capture_.connectedWidth = c.connectedWidth;
    capture_.connectedHeight = c.connectedHeight;
    Show();
    const auto [width, height] = Controller().OfferedFrameSize();
    EXPECT_EQ(width, c.width) << c.offeredFormats.size() << " formats, grab " << c.connectedWidth;
    EXPECT_EQ(height, c.height) << c.offeredFormats.size() << " formats, grab " << c.connectedWidth;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TitleTest,
    ::testing::Values(
        TitleCase{"SeveralMatching",
                  true,
                  {Rgb24(640, 480, "a"), Rgb24(FrameWidth, FrameHeight, "b"),
                   Rgb24(FrameWidth, FrameHeight, "c")},
                  FrameWidth,
                  FrameHeight,
                  Format("Vantrel [%dx%d]", FrameWidth, FrameHeight),
                  "b",
                  true},
        TitleCase{"NoMatchingSize",
                  true,
                  {Rgb24(640, 480, "a"), Rgb24(FrameWidth, -FrameHeight, "top-down")},
                  0,
                  0,
                  Format("Vantrel: %dx%dx24 Does not supported", FrameWidth, FrameHeight),
                  "",
                  false},
        // The build's width or height alone is not its size.
        TitleCase{"OneSideMatches",
                  true,
                  {Rgb24(FrameWidth, FrameHeight * 2, "taller"),
                   Rgb24(FrameWidth * 2, FrameHeight, "wider")},
                  0,
                  0,
                  Format("Vantrel: %dx%dx24 Does not supported", FrameWidth, FrameHeight),
                  "",
                  false},
        TitleCase{"OneFormatOfAnotherSize",
                  true,
                  {Rgb24(640, 480, "vga")},
                  0,
                  0,
                  Format("Vantrel: %dx%dx24 Does not supported", FrameWidth, FrameHeight),
                  "",
                  false},
        TitleCase{"NoFormatsAtAll",
                  true,
                  {},
                  0,
                  0,
                  Format("Vantrel: %dx%dx24 Does not supported", FrameWidth, FrameHeight),
                  "",
                  false},
        TitleCase{"ConnectedAt640x480",
                  true,
                  {Rgb24(FrameWidth, FrameHeight, "a")},
                  640,
                  480,
                  "Vantrel [640x480] You must set these values to constants",
                  "a",
                  false},
        TitleCase{"NotConnected",
                  true,
                  {Rgb24(FrameWidth, FrameHeight, "a")},
                  0,
                  0,
                  "Vantrel [0x0] You must set these values to constants",
                  "a",
                  false},
        TitleCase{"NoDevice", false, {}, 0, 0, "Video Capture Devices", "", false}),
    [](const auto& test) { return std::string(test.param.name); });

struct ScaleCase {
  std::int32_t x, y, viewWidth, viewHeight;
  std::int32_t x320, y320, x720, y720;  // expected in each build
};

TEST(ScaleToFrameTest, MapsViewPixelsOntoTheFrameHalvesToEven) {
  const ScaleCase cases[] = {
      {1, 1, 640, 480, 0, 0, 1, 2},
      {3, 0, 640, 480, 2, 0, 3, 0},
      {5, 0, 640, 480, 2, 0, 6, 0},
      {639, 479, 640, 480, 320, 240, 719, 778},
      {-10, -10, 640, 480, -5, -5, -11, -16},
      {7, 9, 0, 0, 0, 0, 0, 0},
      {100, 50, FrameWidth, FrameHeight, 100, 50, 100, 50},
  };
  for (const ScaleCase& c : cases) {
    std::int32_t x = c.x, y = c.y;
    ScaleToFrame(x, y, c.viewWidth, c.viewHeight);
    EXPECT_EQ(x, FrameWidth == 320 ? c.x320 : c.x720) << c.x << "," << c.y;
    EXPECT_EQ(y, FrameWidth == 320 ? c.y320 : c.y720) << c.x << "," << c.y;
  }
}

TEST_F(ControllerTest, LiveFramesShowThePictureSelectionAndCross) {
  Show();
  const auto frame = TexturedFrame();
  Deliver(frame);
  const std::vector<std::string> expected = {"DrawFrame", "DrawRectangle 0 0 0 0", "DrawCross 0 0",
                                             "Present"};
  EXPECT_EQ(surface_.TakeOperations(), expected);
  // The picture is the grey rendering of the frame.
  std::vector<std::uint8_t> grey(FrameBytes);
  IntensityToRgb(Frame()->StretchedPlane, grey.data());
  EXPECT_EQ(surface_.LastPicture(), grey);
}

TEST_F(ControllerTest, FramesOfAnotherLengthOrBeforeTheDisplayIsReadyAreDropped) {
  Show();
  Deliver(TexturedFrame(), FrameBytes - 3);
  auto longer = TexturedFrame();
  longer.resize(FrameBytes + 3);
  Deliver(longer, longer.size());
  surface_.displayInitialised = false;
  Deliver(TexturedFrame());
  surface_.displayInitialised = true;
  surface_.ready = false;
  Deliver(TexturedFrame());
  EXPECT_TRUE(surface_.TakeOperations().empty());
  surface_.ready = true;
  Deliver(TexturedFrame());
  EXPECT_FALSE(surface_.TakeOperations().empty());
}

// Once the capture runs at the build's size, frames of another size are told once and dropped;
// the frames after them are handled as before.
TEST_F(ControllerTest, FramesOfAnotherSizeAreToldOnce) {
  Show();
  capture_.DeliverOtherSize(FrameHeight, FrameWidth);
  capture_.DeliverOtherSize(FrameWidth / 2, FrameHeight / 2);
  EXPECT_TRUE(surface_.TakeOperations().empty());
  ASSERT_EQ(errors_.Messages().size(), 1u);
  const std::string size = std::to_string(FrameHeight) + "x" + std::to_string(FrameWidth);
  EXPECT_NE(errors_.Messages()[0].find(size), std::string::npos) << errors_.Messages()[0];
  Deliver(TexturedFrame());
  EXPECT_FALSE(surface_.TakeOperations().empty());
}

// A capture connected at another size says so in its title; no message follows for its frames.
// The connection at the wrong size is told once, naming both sizes; its frames are not.
TEST_F(ControllerTest, FramesOfAnotherSizeAfterAWrongConnectionAreNotTold) {
  capture_.connectedWidth = FrameWidth / 2;
  capture_.connectedHeight = FrameHeight / 2;
  Show();
  capture_.DeliverOtherSize(FrameWidth / 2, FrameHeight / 2);
  const std::string expected =
      "The video source's frames are " + Format("%dx%d", FrameWidth / 2, FrameHeight / 2) +
      "; this program shows only " + Format("%dx%d frames", FrameWidth, FrameHeight);
  EXPECT_EQ(errors_.Messages(), std::vector<std::string>{expected});
}

TEST_F(ControllerTest, WatchModeDrawsTheObjectSquareAndNeverAcquires) {
  Show();
  Deliver(TexturedFrame());
  Controller().WatchToggled(true);
  {
    FrameCore::Hold frame = Frame();
    frame->MeasuringForeground = false;  // keep the values set below
    frame->Centroid = FramePoint{FrameWidth / 2, FrameHeight / 2};
    frame->ObjectRadius = 0;
    frame->ObjectDensity = 1e9;
  }
  surface_.TakeOperations();
  Deliver(TexturedFrame());
  const auto operations = surface_.TakeOperations();
  ASSERT_EQ(operations.size(), 5u);
  EXPECT_EQ(operations[3], "DrawRectangle " + std::to_string(FrameWidth / 2) + " " +
                               std::to_string(FrameHeight / 2) + " " +
                               std::to_string(FrameWidth / 2) + " " +
                               std::to_string(FrameHeight / 2));
  EXPECT_EQ(Controller().Mode(), VideoMode::Watch);
  EXPECT_EQ(Controller().Worker(), nullptr);
}

struct MouseEvent {
  enum Kind { Down, MoveTo, Up } kind;
  HeldKeys shift;
  std::int32_t x, y;
};

struct SelectionCase {
  const char* name;
  std::vector<MouseEvent> events;
  bool selecting;
  SelectionRect selection;
  VideoMode mode;
  bool worker;
  friend void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.name; }
};

class SelectionTest : public ControllerTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTest, MouseEventsMakeTheSelection) {
  const SelectionCase& c = GetParam();
  Show();
  Deliver(TexturedFrame());
  for (const MouseEvent& event : c.events) {
    switch (event.kind) {
      case MouseEvent::Down:
        Press(event.shift, event.x, event.y);
        break;
      case MouseEvent::MoveTo:
        Move(event.x, event.y);
        break;
      case MouseEvent::Up:
        Controller().MouseReleased(MouseButton::Right, event.shift, event.x, event.y, FrameWidth,
                                   FrameHeight);
        break;
    }
  }
  EXPECT_EQ(Controller().Selecting(), c.selecting);
  const SelectionRect rect = Controller().Selection();
  EXPECT_EQ(rect, c.selection) << rect.left << " " << rect.top << " " << rect.right << " "
                               << rect.bottom;
  EXPECT_EQ(Controller().Mode(), c.mode);
  EXPECT_EQ(Controller().Worker() != nullptr, c.worker);
}

constexpr std::int32_t W = FrameWidth;
constexpr std::int32_t H = FrameHeight;
using E = MouseEvent;

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionTest,
    ::testing::Values(
        SelectionCase{"DragDownRight",
                      {{E::Down, LeftButtonHeld, 40, 50},
                       {E::MoveTo, LeftButtonHeld, 60, 60},
                       {E::Up, 0, 80, 90}},
                      false,
                      {40, 50, 80, 90},
                      VideoMode::ManualTrack,
                      true},
        SelectionCase{"DragUpLeft",
                      {{E::Down, LeftButtonHeld, 80, 90},
                       {E::MoveTo, LeftButtonHeld, 10, 10},
                       {E::Up, 0, 40, 50}},
                      false,
                      {40, 50, 80, 90},
                      VideoMode::ManualTrack,
                      true},
        SelectionCase{"ClickWithoutMoving",
                      {{E::Down, LeftButtonHeld, 70, 70}, {E::Up, 0, 70, 70}},
                      false,
                      {70, 70, 70, 70},
                      VideoMode::ManualTrack,
                      true},
        SelectionCase{"StillDragging",
                      {{E::Down, LeftButtonHeld, 70, 70}, {E::MoveTo, LeftButtonHeld, 90, 20}},
                      true,
                      {70, 70, 90, 20},
                      VideoMode::Live,
                      false},
        // A move along one axis only still moves the corner.
        SelectionCase{"StillDraggingAlongARow",
                      {{E::Down, LeftButtonHeld, 70, 70}, {E::MoveTo, LeftButtonHeld, 90, 70}},
                      true,
                      {70, 70, 90, 70},
                      VideoMode::Live,
                      false},
        SelectionCase{"StillDraggingDownAColumn",
                      {{E::Down, LeftButtonHeld, 70, 70},
                       {E::MoveTo, LeftButtonHeld, 90, 20},
                       {E::MoveTo, LeftButtonHeld, 90, 60}},
                      true,
                      {70, 70, 90, 60},
                      VideoMode::Live,
                      false},
        SelectionCase{"EndsBeyondTheRightEdge",
                      {{E::Down, LeftButtonHeld, W - 30, 50}, {E::Up, 0, W, 70}},
                      false,
                      {W - 30, 50, W, 70},
                      VideoMode::Live,
                      false},
        SelectionCase{"EndsLeftOfThePicture",
                      {{E::Down, LeftButtonHeld, 30, 50}, {E::Up, 0, -1, 70}},
                      false,
                      {-1, 50, 30, 70},
                      VideoMode::Live,
                      false},
        SelectionCase{"ReachesTheLastRow",
                      {{E::Down, LeftButtonHeld, 30, H - 20}, {E::Up, 0, 50, H - 1}},
                      false,
                      {30, H - 20, 50, H - 1},
                      VideoMode::Live,
                      false},
        SelectionCase{"RightPressWhileLeftHeldRestarts",
                      {{E::Down, LeftButtonHeld, 10, 10},
                       {E::Down, LeftButtonHeld | RightButtonHeld, 40, 40},
                       {E::Up, 0, 60, 70}},
                      false,
                      {40, 40, 60, 70},
                      VideoMode::ManualTrack,
                      true},
        SelectionCase{"RightPressClears",
                      {{E::Down, LeftButtonHeld, 40, 50},
                       {E::Up, 0, 80, 90},
                       {E::Down, RightButtonHeld, 5, 5}},
                      false,
                      {0, 0, 0, 0},
                      VideoMode::Live,
                      false},
        SelectionCase{"MiddlePressStopsFeedingTheWorker",
                      {{E::Down, LeftButtonHeld, 40, 50},
                       {E::Up, 0, 80, 90},
                       {E::Down, MiddleButtonHeld, 5, 5}},
                      false,
                      {40, 50, 80, 90},
                      VideoMode::Live,
                      false},
        SelectionCase{"MovesAndReleasesWithoutADragChangeNothing",
                      {{E::MoveTo, 0, 30, 30}, {E::Up, 0, 50, 50}},
                      false,
                      {0, 0, 0, 0},
                      VideoMode::Live,
                      false}),
    [](const auto& test) { return std::string(test.param.name); });

// The selection's template lies one row below the rectangle, where the worker looks for it,
// so a still object stays where it was selected, also right after the start.
TEST_F(ControllerTest, ATrackedStillObjectStaysWhereItWasSelected) {
  Show();
  const auto frame = TexturedFrame();
  Deliver(frame);
  Select({40, 50, 80, 90});
  surface_.TakeOperations();
  for (int i = 0; i < 3; ++i) Deliver(frame);
  const auto operations = surface_.TakeOperations();
  const std::vector<std::string> onePicture = {"DrawFrame", "DrawRectangle 40 50 80 90", "Present"};
  ASSERT_EQ(operations.size(), 9u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::vector<std::string>(operations.begin() + 3 * i, operations.begin() + 3 * i + 3),
              onePicture);
}

TEST_F(ControllerTest, APictureFromAReplacedWorkerIsNotDrawn) {
  Show();
  Deliver(TexturedFrame());
  Select({40, 50, 80, 90});
  const auto replaced = Controller().Worker();
  Select({100, 50, 140, 90});
  ASSERT_NE(Controller().Worker(), replaced);
  EXPECT_TRUE(replaced->StopRequested());
  surface_.TakeOperations();
  FrameBitmap picture;
  Controller().WorkerFrameReady(*replaced, picture, 1, 2, 3, 4, 0, false);
  EXPECT_TRUE(surface_.TakeOperations().empty());
}

// A track judged lost gets a mark after its rectangle; a held one is drawn as before. Either
// way the window reports the worker's rectangle, score and verdict.
TEST_F(ControllerTest, ALostTrackIsMarkedAndReportedWithItsScore) {
  Show();
  Deliver(TexturedFrame());
  Select({40, 50, 80, 90});
  observer_.TakeResults();
  surface_.TakeOperations();
  FrameBitmap picture;
  const auto worker = Controller().Worker();
  for (const bool lost : {false, true}) {
    // A frame handed over, its pass held: the picture below is that frame's.
    passGate_.HoldNextWakeUp();
    std::thread([&] { capture_.Deliver(TexturedFrame().data(), FrameBytes); }).join();
    ASSERT_TRUE(passGate_.WaitUntilHeld());
    Controller().WorkerFrameReady(*worker, picture, 1, 2, 3, 4, 77, lost);
    std::vector<std::string> expected = {"DrawFrame", "DrawRectangle 1 2 3 4", "Present"};
    if (lost) expected.insert(expected.begin() + 2, "MarkLost 1 2 3 4");
    EXPECT_EQ(surface_.TakeOperations(), expected) << "lost " << lost;
    const auto decisions = observer_.TakeResults();
    // The held pass ends with a picture of its own, which no frame awaits any more.
    passGate_.LetGoAndWait(*worker);
    bool idle = false;
    std::thread waiter([&] {
      worker->WaitUntilIdle();
      mainThread_.Post([&] { idle = true; });
    });
    EXPECT_TRUE(mainThread_.RunUntil([&] { return idle; }, 10s));
    waiter.join();
    surface_.TakeOperations();
    EXPECT_TRUE(observer_.TakeResults().empty());
    ASSERT_EQ(decisions.size(), 1u);
    const FrameResult& d = decisions[0];
    EXPECT_EQ(d.mode, VideoMode::ManualTrack);
    EXPECT_EQ((SelectionRect{d.left, d.top, d.right, d.bottom}), (SelectionRect{1, 2, 3, 4}));
    EXPECT_TRUE(d.tracked);
    EXPECT_EQ(d.score, 77);
    EXPECT_EQ(d.lost, lost);
  }
}

// The frame the worker took has its result once the worker's picture of it has come; the frame
// the busy worker dropped meanwhile is skipped, and its result follows, in frame order.
TEST_F(ControllerTest, TheObserverHearsWhichFramesTheWorkerTook) {
  Show();
  const auto frame = TexturedFrame();
  Deliver(frame);
  Select({40, 50, 80, 90});
  observer_.TakeCalls();
  const auto worker = Controller().Worker();
  // The main thread is not served: the worker's picture of the first frame waits for it.
  std::thread([&] { capture_.Deliver(frame.data(), FrameBytes, 10); }).join();
  std::thread([&] { capture_.Deliver(frame.data(), FrameBytes, 20); }).join();
  bool idle = false;
  std::thread waiter([&] {
    worker->WaitUntilIdle();
    mainThread_.Post([&] { idle = true; });
  });
  EXPECT_TRUE(mainThread_.RunUntil([&] { return idle; }, 10s));
  waiter.join();
  const std::string manual = ModeName(VideoMode::ManualTrack);
  EXPECT_EQ(observer_.TakeCalls(),
            (std::vector<std::string>{"dispatched 10 " + manual, "dispatched 20 " + manual,
                                      "result 1 10 " + manual + " tracked",
                                      "result 2 20 " + manual + " skipped"}));
}

// Results are given out without the window's lock: an observer may ask the window from inside
// one, for a live frame (capture thread) and for a worker's picture (main thread) alike.
TEST_F(ControllerTest, ResultsAreGivenOutWithoutTheWindowsLock) {
  Show();
  std::atomic<int> results{0};
  std::atomic<int> blocked{0};
  // Joined at the end: one still waiting for the lock gets it once the result's call is over.
  std::vector<std::thread> askers;
  observer_.duringResult = [&] {
    ++results;
    auto asked = std::make_shared<std::promise<void>>();
    std::future<void> answered = asked->get_future();
    askers.emplace_back([this, asked] {
      controller_->Mode();
      asked->set_value();
    });
    if (answered.wait_for(10s) != std::future_status::ready) ++blocked;
  };
  Deliver(TexturedFrame());
  Select({40, 50, 80, 90});
  Deliver(TexturedFrame());
  observer_.duringResult = nullptr;
  for (std::thread& asker : askers) asker.join();
  EXPECT_EQ(results.load(), 2);
  EXPECT_EQ(blocked.load(), 0);
  const auto given = observer_.TakeResults();
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[0].mode, VideoMode::Live);
  EXPECT_TRUE(given[1].tracked);
}

// The window closes while a frame is in the worker's hands: its picture never comes, so its
// result goes out at the close, skipped, as the session log tells the frame.
TEST_F(ControllerTest, AFrameInTheWorkersHandsAtClosingGetsASkippedResult) {
  Show();
  Deliver(TexturedFrame());
  Select({40, 50, 80, 90});
  observer_.TakeResults();
  // The worker's picture waits for the main thread, which is not served before the close.
  std::thread([&] { capture_.Deliver(TexturedFrame().data(), FrameBytes, 10); }).join();
  EXPECT_TRUE(observer_.TakeResults().empty());
  Controller().Close();
  mainThread_.RunPending();
  const auto results = observer_.TakeResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].frame, 1);
  EXPECT_EQ(results[0].timeNs, 10);
  EXPECT_EQ(results[0].mode, VideoMode::ManualTrack);
  EXPECT_TRUE(results[0].skipped);
  EXPECT_FALSE(results[0].rectangle);
  EXPECT_FALSE(results[0].tracked);
}

// Through a real worker: the patch in view is held with a perfect score; once the picture has
// moved further than the search reaches, the track is lost.
TEST_F(ControllerTest, TheWorkerJudgesATrackHeldOrLost) {
  Show();
  Deliver(TexturedFrame());
  Select({40, 50, 80, 90});
  observer_.TakeResults();
  Deliver(TexturedFrame());
  Deliver(TexturedFrame(SearchRadius + 25));
  const auto decisions = observer_.TakeResults();
  ASSERT_EQ(decisions.size(), 2u);
  EXPECT_EQ(decisions[0].score, 0);
  EXPECT_FALSE(decisions[0].lost);
  EXPECT_GT(decisions[1].score, 0);
  EXPECT_TRUE(decisions[1].lost);
  const auto operations = surface_.TakeOperations();
  EXPECT_EQ(std::count_if(operations.begin(), operations.end(),
                          [](const std::string& op) { return op.rfind("MarkLost", 0) == 0; }),
            1);
}

// Live frames report the selection drawn over them and the measurement after them.
TEST_F(ControllerTest, LiveFramesReportTheSelectionAndTheMeasurement) {
  Show();
  Deliver(TexturedFrame());
  observer_.TakeResults();
  Press(LeftButtonHeld, 5, 6);
  Move(30, 40);
  {
    FrameCore::Hold frame = Frame();
    frame->Centroid = FramePoint{11, 12};
    frame->ObjectRadius = 13;
    frame->ObjectDensity = 14.5;
  }
  Deliver(TexturedFrame());
  const auto decisions = observer_.TakeResults();
  ASSERT_EQ(decisions.size(), 1u);
  const FrameResult& d = decisions[0];
  EXPECT_EQ(d.mode, VideoMode::Live);
  EXPECT_EQ((SelectionRect{d.left, d.top, d.right, d.bottom}), (SelectionRect{5, 6, 30, 40}));
  EXPECT_FALSE(d.tracked);
  EXPECT_EQ(d.centroid, (FramePoint{11, 12}));
  EXPECT_EQ(d.radius, 13);
  EXPECT_EQ(d.density, 14.5);
}

// Before the first frame the planes hold no picture: a selection or a snapshot made then acts
// on the first frame's picture, right after it.
TEST_F(ControllerTest, AnActionBeforeTheFirstFrameWaitsForItsPicture) {
  Show();
  Select({40, 50, 80, 90});
  EXPECT_EQ(Controller().Mode(), VideoMode::Live);
  EXPECT_EQ(Controller().Worker(), nullptr);
  const auto frame = TexturedFrame();
  Deliver(frame);
  EXPECT_EQ(Controller().Mode(), VideoMode::ManualTrack);
  observer_.TakeResults();
  Deliver(frame);
  auto decisions = observer_.TakeResults();
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0].score, 0);  // the template is the first frame's patch
  EXPECT_FALSE(decisions[0].lost);
  EXPECT_EQ(
      (SelectionRect{decisions[0].left, decisions[0].top, decisions[0].right, decisions[0].bottom}),
      (SelectionRect{40, 50, 80, 90}));

  // A snapshot before the first frame is that frame: the same picture again shows no object.
  controller_.reset();
  Show();
  Controller().SnapshotToggled(true);
  Deliver(frame);
  observer_.TakeResults();
  Deliver(frame);
  decisions = observer_.TakeResults();
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0].radius, 0);
  EXPECT_EQ(decisions[0].density, 0.0);
  EXPECT_EQ(Controller().Mode(), VideoMode::Live);
}

struct ButtonCase {
  const char* name;
  bool tracking;     // a selection is tracked before the click
  bool firstButton;  // SnapshotButton, else WatchButton
  bool down;
  VideoMode mode;
  bool measuring;
  friend void PrintTo(const ButtonCase& c, std::ostream* out) { *out << c.name; }
};

class DispatcherButtonTest : public ControllerTest,
                             public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(DispatcherButtonTest, ButtonsSwitchModeAndMeasurement) {
  const ButtonCase& c = GetParam();
  Show();
  Deliver(TexturedFrame());
  if (c.tracking) Select({40, 50, 80, 90});
  {
    FrameCore::Hold frame = Frame();
    frame->Centroid = FramePoint{7, 8};
    frame->ObjectRadius = 9;
    frame->ObjectDensity = 10.0;
    frame->BackgroundPlane.fill(-1);
  }
  if (c.firstButton) {
    Controller().SnapshotToggled(c.down);
  } else {
    Controller().WatchToggled(c.down);
  }
  EXPECT_EQ(Controller().Mode(), c.mode);
  EXPECT_EQ(Controller().Worker(), nullptr);  // not fed any more: stopped and dropped
  FrameCore::Hold frame = Frame();
  EXPECT_EQ(frame->MeasuringForeground, c.measuring);
  if (c.down) {
    EXPECT_EQ(frame->BackgroundPlane, frame->IntensityPlane);
    EXPECT_EQ(frame->Centroid.load(), (FramePoint{7, 8}));
  } else {
    EXPECT_EQ(frame->BackgroundPlane[0], -1);
    EXPECT_EQ(frame->Centroid.load(), (FramePoint{0, 0}));
    EXPECT_EQ(frame->ObjectRadius.load(), 0);
    EXPECT_EQ(frame->ObjectDensity.load(), 10.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DispatcherButtonTest,
    ::testing::Values(ButtonCase{"FirstDown", false, true, true, VideoMode::Live, true},
                      ButtonCase{"FirstUp", false, true, false, VideoMode::Live, false},
                      ButtonCase{"SecondDown", false, false, true, VideoMode::Watch, true},
                      ButtonCase{"SecondUp", false, false, false, VideoMode::Live, false},
                      ButtonCase{"FirstDownWhileTracking", true, true, true, VideoMode::Live, true},
                      ButtonCase{"SecondDownWhileTracking", true, false, true, VideoMode::Watch,
                                 true}),
    [](const auto& test) { return std::string(test.param.name); });

struct AcquisitionCase {
  const char* name;
  std::int32_t dx, dy, radius;  // centre offset from the picture centre
  double density;
  bool acquired;
  friend void PrintTo(const AcquisitionCase& c, std::ostream* out) { *out << c.name; }
};

class AcquisitionTest : public ControllerTest,
                        public ::testing::WithParamInterface<AcquisitionCase> {};

// The measurement hook is off, so the values set here are the ones the live frame is tested
// against.
TEST_P(AcquisitionTest, OnlyACentredObjectOfSuitableSizeAndDensityIsAcquired) {
  const AcquisitionCase& c = GetParam();
  Show();
  Deliver(TexturedFrame());
  const FramePoint centre{FrameWidth / 2 + c.dx, FrameHeight / 2 + c.dy};
  {
    FrameCore::Hold frame = Frame();
    frame->Centroid = centre;
    frame->ObjectRadius = c.radius;
    frame->ObjectDensity = c.density;
  }
  surface_.TakeOperations();
  Deliver(TexturedFrame());
  const std::string square = "DrawRectangle " + std::to_string(centre.X - c.radius) + " " +
                             std::to_string(centre.Y - c.radius) + " " +
                             std::to_string(centre.X + c.radius) + " " +
                             std::to_string(centre.Y + c.radius);
  const auto operations = surface_.TakeOperations();
  ASSERT_GE(operations.size(), 4u);
  EXPECT_EQ(operations[3] == square, c.acquired);
  EXPECT_EQ(Controller().Mode(), c.acquired ? VideoMode::AutoTrack : VideoMode::Live);
  EXPECT_EQ(Controller().Worker() != nullptr, c.acquired);
  EXPECT_EQ(timer_.Active(), c.acquired);
  if (c.acquired) {
    FrameCore::Hold frame = Frame();
    EXPECT_EQ(frame->TemplateWidth, 2 * c.radius);
    EXPECT_EQ(frame->TemplateHeight, 2 * c.radius);
  }
}

constexpr std::int32_t MidRadius = (MinRadius + MaxRadius) / 2;

INSTANTIATE_TEST_SUITE_P(
    Cases, AcquisitionTest,
    ::testing::Values(AcquisitionCase{"Qualifies", 15, -10, MidRadius, 250.0, true},
                      AcquisitionCase{"JustInsideTheTolerance", MinRadius - 1, 1 - MinRadius,
                                      MidRadius, 201.0, true},
                      AcquisitionCase{"ColumnAtTheTolerance", MinRadius, 0, MidRadius, 250.0,
                                      false},
                      AcquisitionCase{"RowAtTheTolerance", 0, -MinRadius, MidRadius, 250.0, false},
                      AcquisitionCase{"RadiusAtTheLowerBound", 0, 0, MinRadius, 250.0, false},
                      AcquisitionCase{"RadiusAtTheUpperBound", 0, 0, MaxRadius, 250.0, false},
                      AcquisitionCase{"SmallestRadius", 0, 0, MinRadius + 1, 250.0, true},
                      AcquisitionCase{"LargestRadius", 0, 0, MaxRadius - 1, 250.0, true},
                      AcquisitionCase{"DensityAtTheThreshold", 0, 0, MidRadius, 200.0, false}),
    [](const auto& test) { return std::string(test.param.name); });

class AutoTrackingTest : public ControllerTest {
 protected:
  void Acquire() {
    Show();
    Deliver(TexturedFrame());
    {
      FrameCore::Hold frame = Frame();
      frame->Centroid = FramePoint{FrameWidth / 2, FrameHeight / 2};
      frame->ObjectRadius = MidRadius;
      frame->ObjectDensity = 1000.0;
    }
    Deliver(TexturedFrame());
    ASSERT_EQ(Controller().Mode(), VideoMode::AutoTrack);
    ASSERT_FALSE(Frame()->MeasuringForeground);
  }
};

TEST_F(AutoTrackingTest, TheTimerReturnsToMeasuring) {
  Acquire();
  Deliver(TexturedFrame());
  Controller().AutoTrackTimedOut();
  EXPECT_FALSE(timer_.Active());
  EXPECT_EQ(Controller().Mode(), VideoMode::Live);
  EXPECT_TRUE(Frame()->MeasuringForeground);
  EXPECT_EQ(Controller().Worker(), nullptr);
}

TEST_F(AutoTrackingTest, TheTimerLeavesASelectionAlone) {
  Acquire();
  Select({40, 50, 80, 90});
  Controller().AutoTrackTimedOut();
  EXPECT_EQ(Controller().Mode(), VideoMode::ManualTrack);
  EXPECT_FALSE(Frame()->MeasuringForeground);
  EXPECT_NE(Controller().Worker(), nullptr);
}

// The kept measurement still qualifies, so the next live frame acquires the object again.
TEST_F(AutoTrackingTest, ARightPressDoesNotEndAutomaticTracking) {
  Acquire();
  const auto first = Controller().Worker();
  Press(RightButtonHeld, 10, 10);
  EXPECT_EQ(Controller().Mode(), VideoMode::Live);
  EXPECT_EQ(Controller().Worker(), nullptr);
  EXPECT_TRUE(first->StopRequested());
  Deliver(TexturedFrame());
  EXPECT_EQ(Controller().Mode(), VideoMode::AutoTrack);
  EXPECT_NE(Controller().Worker(), nullptr);
  EXPECT_EQ(timer_.StartCalls(), 2);
}

// An acquisition made between the press and the release is superseded by the selection even
// when the selection's own template cannot be taken (its template row lies below the picture):
// the acquired object is not followed on behind the user's back.
TEST_F(AutoTrackingTest, ASelectionWhoseTemplateDoesNotFitStillEndsTheTracking) {
  Acquire();
  Press(LeftButtonHeld, 100, FrameHeight - 20);
  Deliver(TexturedFrame());
  const auto superseded = Controller().Worker();
  ASSERT_EQ(Controller().Mode(), VideoMode::AutoTrack);
  ASSERT_NE(superseded, nullptr);
  Release(140, FrameHeight - 1);
  EXPECT_EQ(Controller().Mode(), VideoMode::Live);
  EXPECT_EQ(Controller().Worker(), nullptr);
  EXPECT_TRUE(superseded->StopRequested());
}

// A press during automatic tracking lets the kept measurement acquire the object again before
// the release. The selection's worker must start from the selection's template: no pass of the
// worker it supersedes may overwrite it, whenever that pass runs.
TEST_F(AutoTrackingTest, ASupersededWorkerCannotTakeTheSelectionsTemplate) {
  Acquire();
  Press(LeftButtonHeld, 40, 50);
  Deliver(TexturedFrame());
  const auto superseded = Controller().Worker();
  ASSERT_EQ(Controller().Mode(), VideoMode::AutoTrack);
  ASSERT_NE(superseded, nullptr);
  // A frame handed to it, its pass held: the release waits for that frame's picture, so the
  // pass has ended before the selection's template is taken.
  passGate_.HoldNextWakeUp();
  std::thread capture([&] { capture_.Deliver(TexturedFrame().data(), FrameBytes); });
  capture.join();
  ASSERT_TRUE(passGate_.WaitUntilHeld());
  Release(80, 90);
  EXPECT_EQ(Controller().Mode(), VideoMode::AutoTrack);
  passGate_.LetGoAndWait(*superseded);
  ASSERT_TRUE(
      mainThread_.RunUntil([&] { return Controller().Mode() == VideoMode::ManualTrack; }, 10s));
  ASSERT_TRUE(superseded->StopRequested());
  // Kept alive here: its thread ends on its own, and the next frame finds no pass in work.
  superseded->WaitUntilEnded();
  {
    FrameCore::Hold frame = Frame();
    EXPECT_EQ(frame->TemplateWidth, 41);
    EXPECT_EQ(frame->TemplateHeight, 41);
  }
  observer_.TakeResults();
  Deliver(TexturedFrame());
  const auto decisions = observer_.TakeResults();
  ASSERT_FALSE(decisions.empty());
  const FrameResult& first = decisions.back();
  EXPECT_TRUE(first.tracked);
  EXPECT_EQ((SelectionRect{first.left, first.top, first.right, first.bottom}),
            (SelectionRect{40, 50, 80, 90}));
  EXPECT_FALSE(first.lost);
}

// The five-second timer switches the measurement back on while a pass of the tracking worker
// has been woken with its frame but does not yet hold the frame core (a pass the switch does
// not wait for: its frame handed to the worker directly). The pass comes after the switch and
// must not run: a tracking frame measured would move the object that the next live frame
// acquires from, and the background it is measured against.
TEST_F(AutoTrackingTest, ASupersededWorkerCannotMeasureAfterTheTimer) {
  Acquire();
  const auto superseded = Controller().Worker();
  ASSERT_NE(superseded, nullptr);
  // Every frame differs from this background: a measurement would find an object.
  Frame()->BackgroundPlane.fill(0);
  const ObjectMeasurement before = Controller().Core().Measurement();
  passGate_.HoldNextWakeUp();
  const auto frame = TexturedFrame(7);
  ASSERT_TRUE(superseded->PushFrame(frame.data()));
  ASSERT_TRUE(passGate_.WaitUntilHeld());
  Controller().AutoTrackTimedOut();
  ASSERT_EQ(Controller().Mode(), VideoMode::Live);
  ASSERT_TRUE(Frame()->MeasuringForeground);
  ASSERT_TRUE(superseded->StopRequested());
  passGate_.LetGoAndWait(*superseded);
  superseded->WaitUntilEnded();
  FrameCore::Hold held = Frame();
  EXPECT_EQ(held->Centroid.load(), before.centroid);
  EXPECT_EQ(held->ObjectRadius.load(), before.radius);
  EXPECT_EQ(held->ObjectDensity.load(), before.density);
  EXPECT_TRUE(std::all_of(held->BackgroundPlane.begin(), held->BackgroundPlane.end(),
                          [](std::int16_t value) { return value == 0; }));
}

// A dispatcher button pressed in during manual tracking with the measurement on: the snapshot
// is the new background, and no pass of the worker it stops may move it afterwards.
TEST_F(ControllerTest, ASupersededWorkerCannotMoveTheNewBackground) {
  Show();
  Deliver(TexturedFrame());
  Controller().SnapshotToggled(true);
  Select({40, 50, 80, 90});
  Deliver(TexturedFrame());
  const auto superseded = Controller().Worker();
  ASSERT_NE(superseded, nullptr);
  passGate_.HoldNextWakeUp();
  std::thread capture([&] { capture_.Deliver(TexturedFrame(7).data(), FrameBytes); });
  capture.join();
  ASSERT_TRUE(passGate_.WaitUntilHeld());
  // The click waits for the picture of the frame in the worker's hands: the snapshot is the
  // plane that pass left.
  Controller().WatchToggled(true);
  EXPECT_EQ(Controller().Mode(), VideoMode::ManualTrack);
  passGate_.LetGoAndWait(*superseded);
  FramePlane snapshot;
  FramePoint centroid;
  {
    FrameCore::Hold frame = Frame();
    snapshot = frame->IntensityPlane;
    centroid = frame->Centroid.load();
  }
  ASSERT_TRUE(mainThread_.RunUntil([&] { return Controller().Mode() == VideoMode::Watch; }, 10s));
  EXPECT_TRUE(superseded->StopRequested());

  EXPECT_EQ(Controller().Mode(), VideoMode::Watch);
  FrameCore::Hold frame = Frame();
  EXPECT_TRUE(frame->MeasuringForeground);
  EXPECT_EQ(frame->Centroid.load(), centroid);
  EXPECT_TRUE(frame->BackgroundPlane == snapshot);
}

TEST_F(ControllerTest, AnErrorWhileHandlingFramesIsReportedOnceAndCaptureGoesOn) {
  Show();
  surface_.failDrawing = true;
  for (int i = 0; i < 3; ++i) Deliver(TexturedFrame());
  EXPECT_EQ(errors_.Messages().size(), 1u);
  surface_.failDrawing = false;
  Deliver(TexturedFrame());
  EXPECT_FALSE(surface_.TakeOperations().empty());
}

TEST_F(ControllerTest, ClosingWhileTrackingStopsFramesAndTheWorker) {
  Show();
  Deliver(TexturedFrame());
  Select({40, 50, 80, 90});
  Deliver(TexturedFrame());
  const auto worker = Controller().Worker();
  ASSERT_NE(worker, nullptr);
  // A frame handed over but not yet drawn: its delivery waits for the main thread.
  std::thread capture([&] { capture_.Deliver(TexturedFrame().data(), FrameBytes); });
  capture.join();
  Controller().Close();
  EXPECT_TRUE(capture_.stopped);
  EXPECT_FALSE(capture_.HasFrameHandler());
  EXPECT_TRUE(worker->StopRequested());
  worker->WaitUntilEnded();
  EXPECT_EQ(Controller().Worker(), nullptr);
  mainThread_.RunPending();
  surface_.TakeOperations();
  Controller().FrameCaptured(TexturedFrame().data(), FrameBytes, 0);
  Controller().Close();  // a second close changes nothing
  EXPECT_TRUE(surface_.TakeOperations().empty());
}

// The measurement as a worker's pass runs it, held at its start until the test lets it go.
// Holds a worker's pass, once armed, where it is about to measure (the pass holds the core).
struct HeldMeasurement {
  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  static inline bool armed = false;
  static inline bool inside = false;
  static inline bool go = false;

  static void At(PassPoint point) {
    if (point != PassPoint::BeforeFinishFrame) return;
    std::unique_lock lock(mutex);
    if (!armed) return;
    inside = true;
    changed.notify_all();
    changed.wait(lock, [] { return go; });
  }
};

// Manual tracking with the measurement on: a worker's pass is inside the measurement when the
// button is released. The pass must not leave a centroid or radius behind the release, or the
// next live frame could start tracking by itself.
TEST_F(ControllerTest, ReleasingTheButtonDuringAMeasuringPassLeavesNoObjectBehind) {
  HeldMeasurement::armed = false;
  HeldMeasurement::inside = false;
  HeldMeasurement::go = false;
  Controller().SetWorkerFactory(WorkersCalling(HeldMeasurement::At));
  Show();
  Deliver(TexturedFrame());
  Controller().SnapshotToggled(true);
  Select({40, 50, 80, 90});
  ASSERT_EQ(Controller().Mode(), VideoMode::ManualTrack);
  ASSERT_TRUE(Frame()->MeasuringForeground);
  {
    std::lock_guard lock(HeldMeasurement::mutex);
    HeldMeasurement::armed = true;
  }

  // Another scene than the background: the measurement finds a large foreground.
  std::thread capture([&] { capture_.Deliver(TexturedFrame(7).data(), FrameBytes); });
  capture.join();
  {
    std::unique_lock lock(HeldMeasurement::mutex);
    ASSERT_TRUE(
        HeldMeasurement::changed.wait_for(lock, 10s, [] { return HeldMeasurement::inside; }));
  }
  std::thread release([&] { Controller().SnapshotToggled(false); });
  std::this_thread::sleep_for(20ms);
  {
    std::lock_guard lock(HeldMeasurement::mutex);
    HeldMeasurement::go = true;
    HeldMeasurement::changed.notify_all();
  }
  release.join();
  // The release acts once the pass's picture has been delivered.
  ASSERT_TRUE(mainThread_.RunUntil([&] { return Controller().Mode() == VideoMode::Live; },
                                   std::chrono::seconds(10)));

  {
    FrameCore::Hold frame = Frame();
    EXPECT_FALSE(frame->MeasuringForeground);
    EXPECT_EQ(frame->Centroid.load(), (FramePoint{0, 0}));
    EXPECT_EQ(frame->ObjectRadius.load(), 0);
  }
  Deliver(TexturedFrame());
  EXPECT_EQ(Controller().Mode(), VideoMode::Live);
  EXPECT_EQ(Controller().Worker(), nullptr);
  EXPECT_FALSE(timer_.Active());
}

}  // namespace
}  // namespace vantrel::testing
