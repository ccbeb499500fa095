// The session log at the video window: the frames that reach it, and the user's actions in the
// replay's form, each in order with the frames handled before it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/core_fixture.h"
#include "core/task_queue.h"
#include "tests/ui/controller_fakes.h"
#include "ui/session_log.h"
#include "ui/video_controller.h"
#include "ui/video_mode.h"

namespace vantrel::testing {
namespace {

// Writes "frame" for each frame and the event's text for each action, in the order they came.
class FakeSessionLog : public SessionLog {
 public:
  void FrameArrived(const std::uint8_t* frame, std::size_t length, std::int64_t) override {
    std::lock_guard lock(mutex_);
    entries_.push_back("frame");
    lastFrame_.assign(frame, frame + length);
  }
  void UserActed(const SessionEvent& event) override {
    std::lock_guard lock(mutex_);
    // The frame index is the log's own business; the action text is what matters here.
    const std::string text = FormatSessionEvent(event);
    entries_.push_back(text.substr(text.find(':') + 1));
  }
  std::vector<std::string> Entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<std::uint8_t> LastFrame() {
    std::lock_guard lock(mutex_);
    return lastFrame_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
  std::vector<std::uint8_t> lastFrame_;
};

class SessionLogTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    VideoFormat type;
    type.width = FrameWidth;
    type.height = FrameHeight;
    capture_.offeredFormats = {type};
    capture_.connectedWidth = FrameWidth;
    capture_.connectedHeight = FrameHeight;
    VideoControllerPorts ports;
    ports.capture = &capture_;
    ports.surface = &surface_;
    ports.title = &title_;
    ports.errors = &errors_;
    ports.autoTrackTimer = &timer_;
    ports.postToMainThread = [this](std::function<void()> task) {
      mainThread_.Post(std::move(task));
    };
    ports.session = &log_;
    controller_ = std::make_unique<VideoController>(std::move(ports));
    controller_->PrepareLiveFrame();
    controller_->StartCapture();
    mainThread_.RunPending();  // the capture's start is taken on the main thread
  }
  void TearDown() override {
    controller_.reset();
    CoreTest::TearDown();
  }

  void Deliver(const std::vector<std::uint8_t>& frame) {
    std::thread capture([&] { capture_.Deliver(frame.data(), frame.size()); });
    capture.join();
    mainThread_.RunPending();
  }

  static std::vector<std::uint8_t> Textured(std::int32_t seed) {
    std::vector<std::uint8_t> frame(FrameBytes);
    for (std::int32_t i = 0; i < FramePixels; ++i)
      frame[3 * static_cast<std::size_t>(i) + 1] =
          static_cast<std::uint8_t>(TextureValue(i % FrameWidth + seed, i / FrameWidth) % 256);
    return frame;
  }

  FakeCapture capture_;
  RecordingSurface surface_;
  FakeTitle title_;
  FakeErrors errors_;
  FakeTimer timer_;
  TaskQueue mainThread_;
  FakeSessionLog log_;
  std::unique_ptr<VideoController> controller_;
};

TEST_F(SessionLogTest, ActionsComeInTheReplayFormBetweenWholeFrames) {
  // The worker holds its picture until the test lets it go (at the latest when it ends).
  std::mutex gateMutex;
  std::condition_variable gateChanged;
  bool open = false;
  const auto openGate = [&] {
    {
      std::lock_guard lock(gateMutex);
      open = true;
    }
    gateChanged.notify_all();
  };
  struct AtExit {
    std::function<void()> run;
    ~AtExit() { run(); }
  } const opener{openGate};
  controller_->SetWorkerFactory(WorkersCalling([&](PassPoint point) {
    if (point != PassPoint::BeforeDelivery) return;
    std::unique_lock lock(gateMutex);
    gateChanged.wait(lock, [&] { return open; });
  }));
  // A view twice the frame's size: the log has frame pixels.
  const std::int32_t viewWidth = 2 * FrameWidth, viewHeight = 2 * FrameHeight;
  Deliver(Textured(0));
  Deliver(Textured(1));
  // Dragged from the lower right to the upper left; a move that stays on the same frame pixel
  // changes nothing and is not logged.
  controller_->MousePressed(MouseButton::Left, LeftButtonHeld, 240, 200, viewWidth, viewHeight);
  controller_->MouseMoved(LeftButtonHeld, 180, 120, viewWidth, viewHeight);
  controller_->MouseMoved(LeftButtonHeld, 181, 121, viewWidth, viewHeight);
  Deliver(Textured(2));
  controller_->MouseReleased(MouseButton::Left, 0, 100, 60, viewWidth, viewHeight);
  ASSERT_EQ(controller_->Mode(), VideoMode::ManualTrack);
  // Handed to the worker: the actions wait for its picture, and the next frame is skipped.
  Deliver(Textured(3));
  controller_->MousePressed(MouseButton::Middle, 0, 5, 5, viewWidth, viewHeight);
  controller_->MousePressed(MouseButton::Right, RightButtonHeld, 5, 5, viewWidth, viewHeight);
  controller_->SnapshotToggled(true);
  Deliver(Textured(4));
  EXPECT_EQ(controller_->Mode(), VideoMode::ManualTrack);
  openGate();
  ASSERT_TRUE(mainThread_.RunUntil([&] { return controller_->Mode() == VideoMode::Live; },
                                   std::chrono::seconds(20)));
  controller_->SnapshotToggled(false);
  controller_->WatchToggled(true);

  EXPECT_EQ(log_.Entries(),
            (std::vector<std::string>{"frame", "frame", "press:120,100", "move:90,60", "frame",
                                      "release:50,30", "frame", "frame", "skipped", "press",
                                      "right", "measure", "measure", "watch"}));
}

// The window closes while a frame is in the worker's hands: its picture never comes, so the
// frame is logged as skipped, as a replay must treat it.
TEST_F(SessionLogTest, AFrameInTheWorkersHandsAtClosingIsLoggedAsSkipped) {
  Deliver(Textured(0));
  controller_->MousePressed(MouseButton::Left, LeftButtonHeld, 40, 50, FrameWidth, FrameHeight);
  controller_->MouseReleased(MouseButton::Left, 0, 80, 90, FrameWidth, FrameHeight);
  ASSERT_EQ(controller_->Mode(), VideoMode::ManualTrack);
  // Handed over; its picture waits for the main thread, which does not run before the close.
  std::thread capture([&] { capture_.Deliver(Textured(0).data(), FrameBytes); });
  capture.join();
  controller_->Close();
  mainThread_.RunPending();
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{"frame", "press:40,50", "release:80,90",
                                                      "frame", "skipped"}));
}

// A drag along a row, then down a column, is logged move by move; a move onto the same pixel is
// not.
TEST_F(SessionLogTest, MovesAlongOneAxisAreLogged) {
  Deliver(Textured(0));
  controller_->MousePressed(MouseButton::Left, LeftButtonHeld, 100, 100, FrameWidth, FrameHeight);
  controller_->MouseMoved(LeftButtonHeld, 120, 100, FrameWidth, FrameHeight);
  controller_->MouseMoved(LeftButtonHeld, 120, 130, FrameWidth, FrameHeight);
  controller_->MouseMoved(LeftButtonHeld, 120, 130, FrameWidth, FrameHeight);
  EXPECT_EQ(log_.Entries(),
            (std::vector<std::string>{"frame", "press:100,100", "move:120,100", "move:120,130"}));
  EXPECT_EQ(controller_->Selection(), (SelectionRect{100, 100, 120, 130}));
}

TEST_F(SessionLogTest, TheReplayOfALoggedSelectionSelectsTheSameRectangle) {
  Deliver(Textured(0));
  const std::int32_t viewWidth = 2 * FrameWidth, viewHeight = 2 * FrameHeight;
  controller_->MousePressed(MouseButton::Left, LeftButtonHeld, 260, 220, viewWidth, viewHeight);
  controller_->MouseReleased(MouseButton::Left, 0, 180, 140, viewWidth, viewHeight);
  const SelectionRect live = controller_->Selection();
  const std::vector<std::string> entries = log_.Entries();
  ASSERT_EQ(entries.size(), 3u);

  SessionEvent press;
  SessionEvent release;
  ASSERT_TRUE(ParseSessionEvent("0:" + entries[1], press)) << entries[1];
  ASSERT_TRUE(ParseSessionEvent("0:" + entries[2], release)) << entries[2];
  controller_->MousePressed(MouseButton::Right, RightButtonHeld, 0, 0, FrameWidth, FrameHeight);
  controller_->MousePressed(MouseButton::Left, LeftButtonHeld, press.left, press.top, FrameWidth,
                            FrameHeight);
  controller_->MouseReleased(MouseButton::Left, 0, release.left, release.top, FrameWidth,
                             FrameHeight);
  EXPECT_EQ(controller_->Selection(), live);
  EXPECT_EQ(live, (SelectionRect{90, 70, 130, 110}));
}

// Frames that come while the display is not ready get no CSV row: they are not recorded
// either, so that the recording's frames are the rows' frames.
TEST_F(SessionLogTest, FramesTheDisplayIsNotReadyForAreNotLogged) {
  surface_.displayInitialised = false;
  Deliver(Textured(0));
  Deliver(Textured(1));
  EXPECT_TRUE(log_.Entries().empty());
  surface_.displayInitialised = true;
  const std::vector<std::uint8_t> frame = Textured(2);
  Deliver(frame);
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{"frame"}));
  EXPECT_EQ(log_.LastFrame(), frame);
}

TEST_F(SessionLogTest, FramesAreLoggedWithTheirBytesAndOthersAreNot) {
  const std::vector<std::uint8_t> frame = Textured(7);
  Deliver(frame);
  EXPECT_EQ(log_.LastFrame(), frame);
  std::vector<std::uint8_t> shorter(FrameBytes - 3, 1);
  Deliver(shorter);
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{"frame"}));
}

}  // namespace
}  // namespace vantrel::testing
