// The session log at the video window: the frames that reach it, and the user's actions in the
// replay's form, each in order with the frames handled before it.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/core_fixture.h"
#include "core/task_queue.h"
#include "tests/ui/controller_fakes.h"
#include "ui/session_log.h"
#include "ui/video_controller.h"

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
    MediaType type;
    type.width = FrameWidth;
    type.height = FrameHeight;
    capture_.mediaTypes = {type};
    capture_.grabWidth = FrameWidth;
    capture_.grabHeight = FrameHeight;
    VideoControllerPorts ports;
    ports.capture = &capture_;
    ports.surface = &surface_;
    ports.title = &title_;
    ports.errors = &errors_;
    ports.terminateAutoMethodTimer = &timer_;
    ports.postToMainThread = [this](std::function<void()> task) {
      mainThread_.Post(std::move(task));
    };
    ports.session = &log_;
    controller_ = std::make_unique<VideoController>(std::move(ports));
    controller_->FormCreate();
    controller_->FormShow();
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

TEST_F(SessionLogTest, ActionsComeInTheReplayFormBetweenTheirFrames) {
  // A view twice the frame's size: the log has frame pixels.
  const std::int32_t viewWidth = 2 * FrameWidth, viewHeight = 2 * FrameHeight;
  Deliver(Textured(0));
  Deliver(Textured(1));
  // Dragged from the lower right to the upper left: the press point comes first, as a replay
  // presses it.
  controller_->DXDrawMouseDown(MouseButton::Left, ssLeft, 240, 200, viewWidth, viewHeight);
  controller_->DXDrawMouseMove(ssLeft, 180, 120, viewWidth, viewHeight);
  Deliver(Textured(2));
  controller_->DXDrawMouseUp(MouseButton::Left, 0, 100, 60, viewWidth, viewHeight);
  Deliver(Textured(3));
  controller_->DXDrawMouseDown(MouseButton::Middle, 0, 5, 5, viewWidth, viewHeight);
  controller_->DXDrawMouseDown(MouseButton::Right, ssRight, 5, 5, viewWidth, viewHeight);
  controller_->SnapShotBackgroundActionExecute(true);
  Deliver(Textured(4));
  controller_->SnapShotBackgroundActionExecute(false);
  controller_->ToolButton2Click(true);

  EXPECT_EQ(log_.Entries(),
            (std::vector<std::string>{"frame", "frame", "frame", "select:120,100,50,30", "frame",
                                      "right", "measure", "frame", "measure", "watch"}));
}

TEST_F(SessionLogTest, TheReplayOfALoggedSelectionSelectsTheSameRectangle) {
  Deliver(Textured(0));
  const std::int32_t viewWidth = 2 * FrameWidth, viewHeight = 2 * FrameHeight;
  controller_->DXDrawMouseDown(MouseButton::Left, ssLeft, 260, 220, viewWidth, viewHeight);
  controller_->DXDrawMouseUp(MouseButton::Left, 0, 180, 140, viewWidth, viewHeight);
  const SelectionRect live = controller_->Selection();
  const std::string logged = log_.Entries().back();

  SessionEvent event;
  ASSERT_TRUE(ParseSessionEvent("0:" + logged, event)) << logged;
  controller_->DXDrawMouseDown(MouseButton::Right, ssRight, 0, 0, FrameWidth, FrameHeight);
  controller_->DXDrawMouseDown(MouseButton::Left, ssLeft, event.left, event.top, FrameWidth,
                               FrameHeight);
  controller_->DXDrawMouseUp(MouseButton::Left, 0, event.right, event.bottom, FrameWidth,
                             FrameHeight);
  EXPECT_EQ(controller_->Selection(), live);
  EXPECT_EQ(live, (SelectionRect{90, 70, 130, 110}));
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
