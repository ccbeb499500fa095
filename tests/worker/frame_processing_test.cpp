#include "core/frame_processing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/core_fixture.h"
#include "core/intensity_pipeline.h"
#include "core/task_queue.h"
#include "core/template_search.h"

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

struct Rect {
  std::int32_t left, top, right, bottom;
  friend bool operator==(const Rect&, const Rect&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
  }
  Rect Moved(std::int32_t dx, std::int32_t dy) const {
    return {left + dx, top + dy, right + dx, bottom + dy};
  }
};

// A frame whose intensity at picture position (x, y) is value(x, y) (green only).
template <typename Picture>
std::vector<std::uint8_t> MakeFrame(Picture value) {
  std::vector<std::uint8_t> frame(FrameBytes, 0);
  for (std::int32_t y = 0; y < FrameHeight; ++y)
    for (std::int32_t x = 0; x < FrameWidth; ++x)
      frame[3 * static_cast<std::size_t>(PictureIndex(x, y)) + 1] = value(x, y);
  return frame;
}

// A still texture shifted by (dx, dy) pixels per frame.
std::vector<std::uint8_t> ShiftedTexture(std::int32_t frame, std::int32_t dx, std::int32_t dy) {
  return MakeFrame([&](std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>(TextureValue(x - frame * dx, y - frame * dy) % 256);
  });
}

// The main thread of these tests: a task queue that the test serves itself.
class WorkerTest : public CoreTest {
 protected:
  std::shared_ptr<TFrameProcessing> MakeWorker(Rect rect, bool withHandler = true) {
    auto worker = std::make_shared<TFrameProcessing>(
        rect.left, rect.top, rect.right, rect.bottom,
        [this](std::function<void()> task) { mainThread_.Post(std::move(task)); });
    if (withHandler) {
      worker->SetOnFrameReady([this](TFrameProcessing&, const FrameBitmap& picture, std::int32_t l,
                                     std::int32_t t, std::int32_t r, std::int32_t b,
                                     std::int32_t score, bool lost) {
        delivered_.push_back({l, t, r, b});
        scores_.push_back(score);
        lost_.push_back(lost);
        lastPicture_.assign(picture.Bits(), picture.Bits() + FrameBytes);
      });
    }
    return worker;
  }

  // Takes the selection's template from `frame` as the window does when a drag ends.
  void Select(const std::vector<std::uint8_t>& frame, Rect rect) {
    StoreFrame(frame.data());
    PrepareFrame();
    ASSERT_TRUE(ExtractTemplate(rect.left, FrameHeight - 1 - rect.top, rect.right - rect.left + 1,
                                rect.bottom - rect.top + 1));
  }

  // Pushes a frame and serves the main thread until the worker is idle again.
  void Feed(TFrameProcessing& worker, const std::vector<std::uint8_t>& frame) {
    ASSERT_TRUE(worker.PushFrame(frame.data()));
    ServeUntilIdle(worker);
  }

  // Waits until a worker has finished its pass and waits for the main thread to take the
  // picture; it stays busy meanwhile.
  void WaitForDelivery() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (mainThread_.Size() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(mainThread_.Size(), 1u);
    ASSERT_TRUE(Busy.load());
  }

  void ServeUntilIdle(TFrameProcessing& worker) {
    bool idle = false;
    std::thread waiter([&] {
      worker.WaitUntilIdle();
      mainThread_.Post([&] { idle = true; });
    });
    EXPECT_TRUE(mainThread_.RunUntil([&] { return idle; }, 10s));
    waiter.join();
  }

  TaskQueue mainThread_;
  std::vector<Rect> delivered_;
  std::vector<std::int32_t> scores_;
  std::vector<bool> lost_;
  std::vector<std::uint8_t> lastPicture_;
};

TEST_F(WorkerTest, StillTexturedSceneKeepsTheRectangle) {
  const auto frame = ShiftedTexture(0, 0, 0);
  const Rect start{FrameWidth / 2 - 30, FrameHeight / 2 - 30, FrameWidth / 2 + 29,
                   FrameHeight / 2 + 29};
  Select(frame, start);
  auto worker = MakeWorker(start);
  for (int i = 0; i < 4; ++i) Feed(*worker, frame);
  ASSERT_EQ(delivered_.size(), 4u);
  for (const Rect& r : delivered_) EXPECT_EQ(r, start);

  // The delivered picture is the grey rendering of the frame.
  StoreFrame(frame.data());
  PrepareFrame();
  FinishFrame();
  std::vector<std::uint8_t> expected(FrameBytes);
  LoadFrame(expected.data());
  EXPECT_EQ(lastPicture_, expected);
}

// Over a patch without texture every window matches; the first one in scan order lies 8 rows
// lower and 10 columns further left, until the frame's edges stop the rectangle.
TEST_F(WorkerTest, UniformPatchWalksDownAndLeftToTheEdge) {
  const auto frame = MakeFrame([](std::int32_t, std::int32_t) { return std::uint8_t{90}; });
  const std::int32_t height = 20;
  Rect expected{FrameWidth / 2, FrameHeight / 2, FrameWidth / 2 + 29, FrameHeight / 2 + height - 1};
  Select(frame, expected);
  auto worker = MakeWorker(expected);
  const int frames = FrameHeight / 8 + 2;
  for (int i = 0; i < frames; ++i) {
    Feed(*worker, frame);
    const std::int32_t top = Min(expected.top + 8, FrameHeight - 1 - height);
    const std::int32_t left = Max(0, expected.left - 10);
    expected = expected.Moved(left - expected.left, top - expected.top);
    ASSERT_EQ(delivered_.back(), expected) << "frame " << i;
  }
  EXPECT_EQ(expected.left, 0);
  EXPECT_EQ(expected.bottom, FrameHeight - 2);
}

// Each delivery carries the score of the pass's search, and whether the track is judged lost
// against the first template: a patch that moved within reach is held, one replaced by a
// plain grey is not, though the grey is matched with some score.
TEST_F(WorkerTest, DeliversItsSearchScoreAndVerdict) {
  const Rect start{50, 50, 89, 89};
  const auto first = ShiftedTexture(0, 3, 0);
  const auto moved = ShiftedTexture(1, 3, 0);
  const auto grey = UniformFrame(0, 90, 0);
  Select(first, start);
  auto worker = MakeWorker(start);
  Feed(*worker, moved);
  Feed(*worker, grey);
  ASSERT_EQ(delivered_.size(), 2u);
  EXPECT_EQ(delivered_[0], start.Moved(3, 0));
  EXPECT_EQ(scores_[0], 0);
  EXPECT_FALSE(lost_[0]);
  EXPECT_TRUE(lost_[1]);

  // The second search again, from the template the first pass took.
  const Rect r = delivered_[0];
  Select(moved, r);  // the rows one below the rectangle, as the worker takes them
  StoreFrame(grey.data());
  PrepareFrame();
  std::int32_t outX = 0, outRow = 0;
  EXPECT_EQ(scores_[1], FindTemplate(r.left, FrameHeight - r.top, SearchRadius, outX, outRow));
  EXPECT_GT(scores_[1], 0);
}

struct MotionCase {
  const char* name;
  std::int32_t dx, dy;  // picture pixels per frame; dy > 0 moves down
  bool followed;
  friend void PrintTo(const MotionCase& c, std::ostream* out) { *out << c.name; }
};

class WorkerMotionTest : public WorkerTest, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(WorkerMotionTest, FollowsMotionWithinItsReach) {
  const MotionCase c = GetParam();
  const Rect start{FrameWidth / 2 - 20, FrameHeight / 2 - 20, FrameWidth / 2 + 19,
                   FrameHeight / 2 + 19};
  Select(ShiftedTexture(0, c.dx, c.dy), start);
  auto worker = MakeWorker(start);
  const int frames = 3;
  for (int k = 1; k <= frames; ++k) Feed(*worker, ShiftedTexture(k, c.dx, c.dy));
  ASSERT_EQ(delivered_.size(), static_cast<std::size_t>(frames));
  for (const Rect& r : delivered_) {
    EXPECT_EQ(r.right - r.left, start.right - start.left);
    EXPECT_EQ(r.bottom - r.top, start.bottom - start.top);
  }
  const bool followed = delivered_.back() == start.Moved(frames * c.dx, frames * c.dy);
  EXPECT_EQ(followed, c.followed) << "ended at " << delivered_.back();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerMotionTest,
    ::testing::Values(MotionCase{"Down8", 0, 8, true}, MotionCase{"Down9", 0, 9, false},
                      MotionCase{"Up12", 0, -12, true}, MotionCase{"Up13", 0, -13, false},
                      MotionCase{"Right10", 10, 0, true}, MotionCase{"Left10", -10, 0, true},
                      MotionCase{"Right11", 11, 0, false},
                      MotionCase{"DiagonalDownLeft", -7, 5, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(WorkerTest, EmptySearchWindowJumpsToTheDefaultPosition) {
  const auto frame = ShiftedTexture(0, 0, 0);
  Select(frame, {10, 40, 29, 54});  // template of 20 x 15
  const Rect outside{-60, 40, -41, 54};
  auto worker = MakeWorker(outside);
  Feed(*worker, frame);
  ASSERT_EQ(delivered_.size(), 1u);
  const Rect expected{FrameWidth / 2, FrameHeight / 2 - 1 - 15, FrameWidth / 2 + 19,
                      FrameHeight / 2 - 1 - 15 + 14};
  EXPECT_EQ(delivered_[0], expected);
}

// While the main thread has not yet drawn the last picture, the worker is busy.
TEST_F(WorkerTest, FramesOfferedWhileBusyAreDroppedUntouched) {
  const auto first = ShiftedTexture(0, 0, 0);
  const auto second = ShiftedTexture(5, 3, 0);
  const Rect start{50, 50, 89, 89};
  Select(first, start);
  auto worker = MakeWorker(start);
  ASSERT_TRUE(worker->PushFrame(first.data()));
  WaitForDelivery();
  std::vector<std::uint8_t> before;
  {
    std::lock_guard lock(FrameMutex);
    before.assign(FrameBuffer.begin(), FrameBuffer.end());
  }
  EXPECT_FALSE(worker->PushFrame(second.data()));
  {
    std::lock_guard lock(FrameMutex);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), FrameBuffer.begin()));
  }
  ServeUntilIdle(*worker);
  EXPECT_EQ(delivered_.size(), 1u);
  EXPECT_FALSE(Busy.load());
}

TEST_F(WorkerTest, WithoutAHandlerFramesAreConsumedUnprocessed) {
  const auto frame = ShiftedTexture(2, 0, 0);
  auto worker = MakeWorker({50, 50, 89, 89}, /*withHandler=*/false);
  for (int i = 0; i < 3; ++i) Feed(*worker, frame);
  EXPECT_TRUE(delivered_.empty());
  std::lock_guard lock(FrameMutex);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), FrameBuffer.begin()));
  EXPECT_FALSE(Busy.load());
}

TEST_F(WorkerTest, StopWhileWaitingEndsTheWorkerAtOnce) {
  auto worker = MakeWorker({50, 50, 89, 89});
  worker->RequestStop();
  worker->WaitUntilEnded();  // returns only once the thread function has returned
  const auto frame = ShiftedTexture(0, 0, 0);
  worker->PushFrame(frame.data());  // a frame after the stop starts no pass
  mainThread_.RunPending();
  EXPECT_TRUE(delivered_.empty());
}

// A stop while the worker waits for the main thread to take its picture: the delivery is
// dropped, the worker ends, and destroying it on the main thread does not hang.
TEST_F(WorkerTest, StopDuringAPassSuppressesItsDelivery) {
  const auto frame = ShiftedTexture(0, 0, 0);
  const Rect start{50, 50, 89, 89};
  Select(frame, start);
  for (bool destroyInsteadOfStop : {false, true}) {
    auto worker = MakeWorker(start);
    ASSERT_TRUE(worker->PushFrame(frame.data()));
    WaitForDelivery();
    if (destroyInsteadOfStop) {
      worker.reset();
    } else {
      worker->RequestStop();
      worker->WaitUntilEnded();
    }
    mainThread_.RunPending();  // the queued delivery finds it cancelled
    EXPECT_TRUE(delivered_.empty());
    EXPECT_FALSE(Busy.load());
  }
}

TEST_F(WorkerTest, AThrowingHandlerDoesNotStopTracking) {
  const auto frame = ShiftedTexture(0, 0, 0);
  const Rect start{50, 50, 89, 89};
  Select(frame, start);
  auto worker = MakeWorker(start);
  int calls = 0;
  worker->SetOnFrameReady([&](TFrameProcessing&, const FrameBitmap&, std::int32_t l, std::int32_t t,
                              std::int32_t r, std::int32_t b, std::int32_t, bool) {
    if (++calls == 1) throw std::runtime_error("drawing failed");
    delivered_.push_back({l, t, r, b});
  });
  Feed(*worker, frame);
  Feed(*worker, frame);
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0], start);
}

// Two workers share the process-wide busy flag: a worker woken during another's pass skips.
TEST_F(WorkerTest, OnlyOneWorkerPassRunsAtATime) {
  const auto frame = ShiftedTexture(0, 0, 0);
  const Rect start{50, 50, 89, 89};
  Select(frame, start);
  auto first = MakeWorker(start);
  auto second = MakeWorker(start);
  ASSERT_TRUE(first->PushFrame(frame.data()));
  WaitForDelivery();
  EXPECT_FALSE(second->PushFrame(frame.data()));
  ServeUntilIdle(*first);
  Feed(*second, frame);
  EXPECT_EQ(delivered_.size(), 2u);
}

}  // namespace
}  // namespace vantrel::testing
