#include "core/tracking_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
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

// Holds a worker at one point of its pass until the test opens the gate; once open, the worker
// passes the point freely.
class PassGate {
 public:
  explicit PassGate(PassPoint point) : point_(point) {}

  PassPointHook Hook() {
    return [this](PassPoint point) {
      if (point != point_) return;
      std::unique_lock lock(mutex_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    };
  }
  void WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_; }));
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  const PassPoint point_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool open_ = false;
};

// A post-processing hook that only counts its calls.

// The workers of a test share one fresh core; the main thread of these tests is a task queue
// that the test serves itself.
// A worker whose own planes and template a test may look at while it is idle or ended.
class InspectableWorker : public TrackingWorker {
 public:
  using TrackingWorker::OwnState;
  using TrackingWorker::TrackingWorker;
};

class WorkerTest : public ::testing::Test {
 protected:
  // The picture a pass delivers for `frame` when nothing else has changed the planes.
  std::vector<std::uint8_t> GreyRendering(const std::vector<std::uint8_t>& frame) {
    FrameCore::Hold locked(core_);
    const RgbFrame saved = locked->FrameBuffer;
    StoreFrame(*locked, frame.data());
    PrepareFrame(*locked);
    FinishFrame(*locked);
    std::vector<std::uint8_t> picture(FrameBytes);
    LoadFrame(*locked, picture.data());
    locked->FrameBuffer = saved;
    return picture;
  }

  std::shared_ptr<InspectableWorker> MakeWorker(Rect rect, bool withHandler = true,
                                                PassPointHook hook = {}) {
    auto worker = std::make_shared<InspectableWorker>(
        core_, rect.left, rect.top, rect.right, rect.bottom,
        [this](std::function<void()> task) { mainThread_.Post(std::move(task)); }, std::move(hook));
    if (withHandler) {
      worker->SetFrameReadyHandler([this](TrackingWorker&, const FrameBitmap& picture,
                                          std::int32_t l, std::int32_t t, std::int32_t r,
                                          std::int32_t b, std::int32_t score, bool lost) {
        delivered_.push_back({l, t, r, b});
        scores_.push_back(score);
        lost_.push_back(lost);
        lastPicture_.assign(picture.Pixels(), picture.Pixels() + FrameBytes);
      });
    }
    return worker;
  }

  // Takes the selection's template from `frame` as the window does when a drag ends: the rows
  // from one below the rectangle's top.
  void Select(const std::vector<std::uint8_t>& frame, Rect rect) {
    FrameCore::Hold locked(core_);
    StoreFrame(*locked, frame.data());
    PrepareFrame(*locked);
    ASSERT_TRUE(ExtractTemplate(*locked, rect.left, rect.top + 1, rect.right - rect.left + 1,
                                rect.bottom - rect.top + 1));
  }

  // Pushes a frame and serves the main thread until the worker is idle again.
  void Feed(TrackingWorker& worker, const std::vector<std::uint8_t>& frame) {
    ASSERT_TRUE(worker.PushFrame(frame.data()));
    ServeUntilIdle(worker);
  }

  // Waits until a worker has finished its pass and waits for the main thread to take the
  // picture; it stays busy meanwhile.
  void WaitForDelivery(const TrackingWorker& worker) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (mainThread_.Size() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(mainThread_.Size(), 1u);
    ASSERT_TRUE(worker.PassInWork());
  }

  void ServeUntilIdle(TrackingWorker& worker) {
    bool idle = false;
    std::thread waiter([&] {
      worker.WaitUntilIdle();
      mainThread_.Post([&] { idle = true; });
    });
    EXPECT_TRUE(mainThread_.RunUntil([&] { return idle; }, 10s));
    waiter.join();
  }

  FrameCore core_;  // first: the workers made from it go before it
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
  EXPECT_EQ(lastPicture_, GreyRendering(frame));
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
    const std::int32_t top = std::min(expected.top + 8, FrameHeight - 1 - height);
    const std::int32_t left = std::max(0, expected.left - 10);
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
  FrameCore::Hold locked(core_);
  StoreFrame(*locked, grey.data());
  PrepareFrame(*locked);
  std::int32_t outX = 0, outTop = 0;
  // The search is centred one row above the rectangle.
  EXPECT_EQ(scores_[1], FindTemplate(*locked, r.left, r.top - 1, SearchRadius, outX, outTop));
  EXPECT_GT(scores_[1], 0);
}

// The worker judges with the threshold set on it: one above any change holds even a patch that
// was replaced by a plain grey.
TEST_F(WorkerTest, JudgesWithTheLossThresholdSetOnIt) {
  const Rect start{50, 50, 89, 89};
  Select(ShiftedTexture(0, 3, 0), start);
  auto worker = MakeWorker(start);
  worker->SetLossThreshold(1e9);
  Feed(*worker, UniformFrame(0, 90, 0));
  ASSERT_EQ(lost_.size(), 1u);
  EXPECT_FALSE(lost_[0]);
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
  WaitForDelivery(*worker);
  // The pass is done with its frame buffer and waits for its delivery.
  const RgbFrame& buffer = worker->OwnState().FrameBuffer;
  const std::vector<std::uint8_t> before(buffer.begin(), buffer.end());
  EXPECT_FALSE(worker->PushFrame(second.data()));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), buffer.begin()));
  ServeUntilIdle(*worker);
  EXPECT_EQ(delivered_.size(), 1u);
  EXPECT_FALSE(worker->PassInWork());
}

TEST_F(WorkerTest, WithoutAHandlerFramesAreConsumedUnprocessed) {
  const auto frame = ShiftedTexture(2, 0, 0);
  auto worker = MakeWorker({50, 50, 89, 89}, /*withHandler=*/false);
  for (int i = 0; i < 3; ++i) Feed(*worker, frame);
  EXPECT_TRUE(delivered_.empty());
  const RgbFrame& buffer = worker->OwnState().FrameBuffer;
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buffer.begin()));
  EXPECT_FALSE(worker->PassInWork());
}

TEST_F(WorkerTest, StopWhileWaitingEndsTheWorkerAtOnce) {
  auto worker = MakeWorker({50, 50, 89, 89});
  worker->RequestStop();
  worker->WaitUntilEnded();  // returns only once the thread function has returned
  const auto frame = ShiftedTexture(0, 0, 0);
  EXPECT_FALSE(worker->PushFrame(frame.data()));  // a frame after the stop is refused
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
    WaitForDelivery(*worker);
    if (destroyInsteadOfStop) {
      worker.reset();
    } else {
      worker->RequestStop();
      worker->WaitUntilEnded();
      EXPECT_FALSE(worker->PassInWork());
    }
    mainThread_.RunPending();  // the queued delivery finds it cancelled
    EXPECT_TRUE(delivered_.empty());
  }
}

TEST_F(WorkerTest, AThrowingHandlerDoesNotStopTracking) {
  const auto frame = ShiftedTexture(0, 0, 0);
  const Rect start{50, 50, 89, 89};
  Select(frame, start);
  auto worker = MakeWorker(start);
  int calls = 0;
  worker->SetFrameReadyHandler([&](TrackingWorker&, const FrameBitmap&, std::int32_t l,
                                   std::int32_t t, std::int32_t r, std::int32_t b, std::int32_t,
                                   bool) {
    if (++calls == 1) throw std::runtime_error("drawing failed");
    delivered_.push_back({l, t, r, b});
  });
  Feed(*worker, frame);
  Feed(*worker, frame);
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0], start);
}

// Two workers on one core, each with its own rectangle and template: the second takes a frame and
// runs its pass while the first's pass waits for its delivery, and each keeps its own rectangle.
TEST_F(WorkerTest, TwoWorkersRunSideBySide) {
  const auto frame = ShiftedTexture(0, 0, 0);
  const Rect firstStart{50, 50, 89, 89};
  const Rect secondStart{120, 60, 149, 89};
  Select(frame, firstStart);
  auto first = MakeWorker(firstStart);
  Select(frame, secondStart);
  auto second = MakeWorker(secondStart);
  ASSERT_TRUE(first->PushFrame(frame.data()));
  WaitForDelivery(*first);
  ASSERT_TRUE(second->PushFrame(frame.data())) << "the first worker's pass held the second off";
  // Both passes done, both deliveries waiting for the main thread.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (mainThread_.Size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(mainThread_.Size(), 2u);
  EXPECT_TRUE(first->PassInWork());
  ServeUntilIdle(*first);
  ServeUntilIdle(*second);
  ASSERT_EQ(delivered_.size(), 2u);
  EXPECT_EQ(delivered_[0], firstStart);
  EXPECT_EQ(delivered_[1], secondStart);
  EXPECT_EQ(first->OwnState().TemplateWidth, 40);
  EXPECT_EQ(second->OwnState().TemplateWidth, 30);
}

// A worker whose rectangle is wider than the template, with the template at the right edge:
// the search finds it there, and the block of the rectangle's width no longer fits.
TEST_F(WorkerTest, ARefusedTemplateInsideAPassKeepsThePreviousOne) {
  const auto frame = ShiftedTexture(0, 0, 0);
  const std::int32_t width = 30;
  const Rect selection{FrameWidth - width, 60, FrameWidth - 1, 89};
  Select(frame, selection);
  const FramePlane heldTemplate = FrameCore::Hold(core_)->TemplatePlane;
  const Rect wider{selection.left, selection.top, selection.right + 5, selection.bottom};
  auto worker = MakeWorker(wider);
  Feed(*worker, frame);
  Feed(*worker, frame);
  ASSERT_EQ(delivered_.size(), 2u);
  EXPECT_EQ(delivered_[0], wider);
  EXPECT_EQ(delivered_[1], wider);  // the next search used the previous template
  const FrameState& own = worker->OwnState();
  EXPECT_EQ(own.TemplateWidth, width);
  EXPECT_EQ(own.TemplateHeight, selection.bottom - selection.top + 1);
  EXPECT_TRUE(own.TemplatePlane == heldTemplate);
}

// An acquired object's rectangle is one pixel larger each way than its template; after the
// first pass the template has the rectangle's size.
TEST_F(WorkerTest, APassTakesATemplateOfTheRectanglesSize) {
  const auto frame = ShiftedTexture(0, 0, 0);
  Select(frame, {60, 50, 99, 89});  // 40 x 40
  const Rect acquired{60, 50, 100, 90};
  auto worker = MakeWorker(acquired);
  Feed(*worker, frame);
  ASSERT_EQ(delivered_.size(), 1u);
  const Rect moved = delivered_[0];
  const FrameState& own = worker->OwnState();
  EXPECT_EQ(own.TemplateWidth, moved.right - moved.left + 1);
  EXPECT_EQ(own.TemplateHeight, moved.bottom - moved.top + 1);
  EXPECT_EQ(own.TemplateWidth, 41);
}

// The hand-over: a frame offered at any point of a pass, from the wake-up on, is dropped at
// once; the pass works on the frame it was woken for and delivers once.
class OfferDuringAPassTest : public WorkerTest, public ::testing::WithParamInterface<PassPoint> {};

TEST_P(OfferDuringAPassTest, IsDroppedWithoutWaitingAndGivesNoSecondPass) {
  const auto first = ShiftedTexture(0, 0, 0);
  const auto second = ShiftedTexture(4, 2, 1);
  const Rect start{50, 50, 89, 89};
  Select(first, start);
  const auto expected = GreyRendering(first);
  PassGate gate(GetParam());
  auto worker = MakeWorker(start, true, gate.Hook());
  ASSERT_TRUE(worker->PushFrame(first.data()));
  gate.WaitUntilHeld();
  auto offer = std::async(std::launch::async, [&] { return worker->PushFrame(second.data()); });
  const bool returned = offer.wait_for(5s) == std::future_status::ready;
  gate.Open();
  EXPECT_TRUE(returned) << "PushFrame waited for the pass";
  EXPECT_FALSE(offer.get());
  ServeUntilIdle(*worker);
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_TRUE(lastPicture_ == expected) << "the pass did not work on the frame it was woken for";
  EXPECT_FALSE(worker->PassInWork());
}

INSTANTIATE_TEST_SUITE_P(Points, OfferDuringAPassTest,
                         ::testing::Values(PassPoint::WokenUp, PassPoint::BeforePrepareFrame,
                                           PassPoint::BeforeFinishFrame,
                                           PassPoint::BeforeDelivery));

struct StopCase {
  const char* name;
  PassPoint point;  // the stop is requested here
  bool prepared;    // PrepareFrame ran
  bool templateTaken;
  bool finished;  // FinishFrame ran (the measurement moved the background)
  bool searched;  // the search ran: the rectangle moved
  bool loaded;    // the picture was rendered into the worker's bitmap
  friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
};

class StopInAPassTest : public WorkerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopInAPassTest, EndsThePassWithoutDelivery) {
  const StopCase& c = GetParam();
  const auto selected = ShiftedTexture(0, 0, 0);
  // Another scene: whatever the search finds in it, the block taken there is new.
  const auto pushed = MakeFrame([](std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>(TextureValue(y + 5, x) % 256);
  });
  const Rect start{50, 50, 89, 89};
  Select(selected, start);
  FramePlane intensityBefore;
  FramePlane templateBefore;
  FramePlane backgroundBefore;
  {
    FrameCore::Hold locked(core_);
    locked->MeasuringForeground = true;
    intensityBefore = locked->IntensityPlane;
    templateBefore = locked->TemplatePlane;
    backgroundBefore = locked->BackgroundPlane;
  }
  std::atomic<TrackingWorker*> self{nullptr};
  auto worker = MakeWorker(start, true, [&self, point = c.point](PassPoint reached) {
    if (reached == point) self.load()->RequestStop();
  });
  self = worker.get();
  ASSERT_TRUE(worker->PushFrame(pushed.data()));
  worker->WaitUntilEnded();
  mainThread_.RunPending();
  EXPECT_TRUE(delivered_.empty());
  EXPECT_EQ(mainThread_.Size(), 0u);
  EXPECT_FALSE(worker->PassInWork());
  const FrameState& own = worker->OwnState();
  EXPECT_EQ(own.IntensityPlane != FramePlane{}, c.prepared);
  EXPECT_EQ(own.TemplatePlane != templateBefore, c.templateTaken);
  // Until FinishFrame, the worker's frame buffer holds the captured frame.
  EXPECT_EQ(std::equal(pushed.begin(), pushed.end(), own.FrameBuffer.begin()), !c.finished);
  {
    // The frame reaches the core, which measures it, only with FinishFrame.
    FrameCore::Hold locked(core_);
    EXPECT_EQ(locked->IntensityPlane != intensityBefore, c.finished);
    EXPECT_EQ(locked->BackgroundPlane != backgroundBefore, c.finished);
  }
  // What the pass left in the worker, seen through a delivery made by hand: the rectangle, and
  // the bitmap, empty until a picture is rendered into it.
  worker->DeliverFrame();
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(!(delivered_.back() == start), c.searched);
  EXPECT_EQ(std::any_of(lastPicture_.begin(), lastPicture_.end(), [](auto v) { return v != 0; }),
            c.loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StopInAPassTest,
    ::testing::Values(
        StopCase{"BeforePrepareFrame", PassPoint::BeforePrepareFrame, false, false, false, false,
                 false},
        StopCase{"BeforeFindTemplate", PassPoint::BeforeFindTemplate, true, false, false, false,
                 false},
        StopCase{"BeforeExtractTemplate", PassPoint::BeforeExtractTemplate, true, false, false,
                 true, false},
        StopCase{"BeforeFinishFrame", PassPoint::BeforeFinishFrame, true, true, false, true, false},
        StopCase{"BeforeLoadFrame", PassPoint::BeforeLoadFrame, true, true, true, true, false},
        StopCase{"BeforeDelivery", PassPoint::BeforeDelivery, true, true, true, true, true}),
    [](const auto& test) { return std::string(test.param.name); });

// The worker has been woken when the stop comes: nothing of the pass runs and nothing reaches the
// core.
TEST_F(WorkerTest, AStopRightAfterTheWakeUpRunsNothing) {
  const auto frame = ShiftedTexture(0, 0, 0);
  const Rect start{50, 50, 89, 89};
  Select(frame, start);
  FramePlane backgroundBefore;
  FramePlane intensityBefore;
  {
    FrameCore::Hold locked(core_);
    locked->MeasuringForeground = true;
    backgroundBefore = locked->BackgroundPlane;
    intensityBefore = locked->IntensityPlane;
  }
  PassGate gate(PassPoint::WokenUp);
  std::atomic<bool> stepReached{false};  // any pass point after the wake-up
  auto worker = MakeWorker(start, true, [&, held = gate.Hook()](PassPoint point) {
    if (point != PassPoint::WokenUp) stepReached = true;
    held(point);
  });
  ASSERT_TRUE(worker->PushFrame(ShiftedTexture(3, 1, 0).data()));
  gate.WaitUntilHeld();
  worker->RequestStop();
  gate.Open();
  worker->WaitUntilEnded();
  mainThread_.RunPending();
  EXPECT_TRUE(delivered_.empty());
  EXPECT_FALSE(stepReached.load());
  EXPECT_FALSE(worker->PassInWork());
  FrameCore::Hold locked(core_);
  EXPECT_TRUE(locked->IntensityPlane == intensityBefore);
  EXPECT_TRUE(locked->BackgroundPlane == backgroundBefore);
}

// The hand-over does not touch the core: a frame is taken while the core is held (as by the main
// thread's snapshot), and its pass runs once the core is free again.
TEST_F(WorkerTest, PushFrameNeverWaitsForTheCore) {
  const auto frame = ShiftedTexture(0, 0, 0);
  const Rect start{50, 50, 89, 89};
  Select(frame, start);
  auto worker = MakeWorker(start);
  std::future<bool> offer;
  bool returned = false;
  {
    FrameCore::Hold locked(core_);
    offer = std::async(std::launch::async, [&] { return worker->PushFrame(frame.data()); });
    returned = offer.wait_for(5s) == std::future_status::ready;
  }
  EXPECT_TRUE(returned) << "PushFrame waited for the core";
  EXPECT_TRUE(offer.get());
  ServeUntilIdle(*worker);
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0], start);
}

// Frames pushed as fast as a capture thread may, with random short delays on the capture side,
// in the worker's pass and on the main thread. Every accepted frame gives exactly one pass and
// one delivery, in order, whose picture is the rendering of that frame; the captured frames
// are coloured, so a pass on a grey rendering would deliver a picture none of them gives.
TEST_F(WorkerTest, StressEveryAcceptedFrameGivesOnePassAndOneDelivery) {
// At least this many pushes and accepted frames (a pass is far slower under ThreadSanitizer).
#if defined(__SANITIZE_THREAD__)
  const int minPushes = 4000;
  const std::size_t minAccepted = 150;
#else
  const int minPushes = static_cast<int>(30000LL * 76800 / FramePixels);
  const std::size_t minAccepted = 1000;
#endif
  constexpr int kinds = 4;
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<std::vector<std::uint8_t>> renderings;
  for (int k = 0; k < kinds; ++k) {
    frames.push_back(MakeFrame([k](std::int32_t x, std::int32_t y) {
      return static_cast<std::uint8_t>(TextureValue(x + 7 * k, y) % 256);
    }));
    for (std::size_t i = 0; i < frames[k].size(); i += 3) {  // blue and red: a coloured frame
      frames[k][i] = static_cast<std::uint8_t>(i * 7 + k);
      frames[k][i + 2] = static_cast<std::uint8_t>(i / 3 + 31 * k);
    }
    renderings.push_back(GreyRendering(frames[k]));
  }
  const Rect start{100, 80, 139, 119};
  Select(frames[0], start);

  // Random short delays: nothing, a yield, a short sleep or a short spin.
  auto jitter = [](std::mt19937& random) {
    switch (random() % 4) {
      case 1:
        std::this_thread::yield();
        break;
      case 2:
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 50));
        break;
      case 3:
        for (std::atomic<std::uint64_t> spin{random() % 2000u}; spin.load() > 0; --spin) {
        }
        break;
      default:
        break;
    }
  };
  std::mutex workerRandomMutex;
  std::mt19937 workerRandom(2);
  std::atomic<int> passes{0};
  auto worker = MakeWorker(start, false, [&](PassPoint point) {
    if (point == PassPoint::BeforePrepareFrame) ++passes;
    std::lock_guard lock(workerRandomMutex);
    jitter(workerRandom);
  });
  std::mt19937 mainRandom(3);
  std::vector<int> deliveredKinds;  // main thread only
  worker->SetFrameReadyHandler([&](TrackingWorker&, const FrameBitmap& picture, std::int32_t,
                                   std::int32_t, std::int32_t, std::int32_t, std::int32_t, bool) {
    int kind = -1;
    for (int k = 0; k < kinds && kind < 0; ++k)
      if (std::memcmp(picture.Pixels(), renderings[k].data(), FrameBytes) == 0) kind = k;
    deliveredKinds.push_back(kind);
    jitter(mainRandom);
  });

  std::atomic<bool> pushing{true};
  int pushes = 0;  // capture thread until it is joined
  std::vector<int> acceptedKinds;
  std::thread capture([&] {
    std::mt19937 random(1);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((pushes < minPushes || acceptedKinds.size() < minAccepted) &&
           std::chrono::steady_clock::now() < deadline) {
      const int kind = static_cast<int>(random() % kinds);
      ++pushes;
      if (worker->PushFrame(frames[kind].data())) acceptedKinds.push_back(kind);
      jitter(random);
    }
    worker->WaitUntilIdle();
    pushing = false;
    mainThread_.Nudge();
  });
  mainThread_.RunUntil([&] { return !pushing.load(); }, 120s);
  capture.join();
  mainThread_.RunPending();

  std::printf("pushed %d, accepted %zu, passes %d, deliveries %zu\n", pushes, acceptedKinds.size(),
              passes.load(), deliveredKinds.size());
  EXPECT_GE(acceptedKinds.size(), minAccepted);
  EXPECT_EQ(static_cast<std::size_t>(passes.load()), acceptedKinds.size());
  EXPECT_EQ(deliveredKinds, acceptedKinds);  // -1 marks a picture that no captured frame gives
  EXPECT_FALSE(worker->PassInWork());
}

}  // namespace
}  // namespace vantrel::testing
