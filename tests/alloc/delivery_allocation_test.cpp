// Nothing is allocated per frame on the way from PushFrame to the delivered picture. This
// program replaces the global operator new to count every allocation it makes.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/frame_core.h"
#include "core/intensity_pipeline.h"
#include "core/template_search.h"
#include "core/tracking_worker.h"

namespace {
// Atomic because the test thread, the tracking worker and the posted tasks allocate on different
// threads. Relaxed order is enough: only the total matters, no other data is published through it.
std::atomic<long long> allocations{0};

// A request for zero bytes asks malloc for one, since malloc(0) may return null and that would be
// taken here for a lack of memory.
void* CountedAllocation(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

// Out of line, so that the compiler does not pair an inlined free() with operator new.
[[gnu::noinline]] void Release(void* block) { std::free(block); }
}  // namespace

void* operator new(std::size_t size) { return CountedAllocation(size); }
void* operator new[](std::size_t size) { return CountedAllocation(size); }
// Blocks come from malloc, so each form of delete, sized ones included, has to end in free; the
// size passed along is not needed.
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }

namespace vantrel::testing {
namespace {

// A main thread that runs one posted task at a time, as a window's event loop would.
class MainThread {
 public:
  MainThread() : thread_([this] { Serve(); }) {}
  // Setting the flag under the lock keeps Serve from missing the wake-up between its test and its
  // wait. A task not yet taken is dropped, because Serve looks at ended_ first.
  ~MainThread() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    }
    thread_.join();
  }
  // The returned function keeps a pointer to this object, which must therefore outlive whoever
  // posts. There is one slot and no queue: a task posted before the previous one was taken
  // replaces it.
  PostToMainThread Post() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      task_ = std::move(task);
      changed_.notify_all();
    };
  }

 private:
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return ended_ || task_; });
      if (ended_) return;
      std::function<void()> task = std::move(task_);
      // A moved-from std::function is in an unspecified state; without the explicit clearing the
      // wait could see a task again.
      task_ = nullptr;
      // The task runs unlocked, so it or another thread can post meanwhile without a deadlock.
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> task_;
  bool ended_ = false;
  // Declared last, so the mutex, condition and flag exist before Serve starts to use them.
  std::thread thread_;
};

// The colour depends only on (x + shift, y), so a frame with shift 2 shows the picture of shift 0
// moved two pixels to the left: its column 10 equals column 12 there.
std::vector<std::uint8_t> TexturedFrame(std::int32_t shift) {
  std::vector<std::uint8_t> frame(FrameBytes);
  for (std::int32_t i = 0; i < FramePixels; ++i) {
    const auto x = static_cast<std::uint32_t>(i % FrameWidth + shift);
    const auto y = static_cast<std::uint32_t>(i / FrameWidth);
    const std::uint32_t h = (x * 73856093u ^ y * 19349663u) * 0x5bd1e995u;
    frame[3 * i + 1] = static_cast<std::uint8_t>(h >> 8);
    frame[3 * i + 2] = static_cast<std::uint8_t>(h >> 16);
  }
  return frame;
}

TEST(DeliveryAllocationTest, APassAndItsDeliveryAllocateNothing) {
  FrameCore core;
  const std::vector<std::uint8_t> frames[2] = {TexturedFrame(0), TexturedFrame(2)};
  const std::int32_t left = FrameWidth / 2 - 20;
  const std::int32_t top = FrameHeight / 2 - 20;
  {
    // The hold ends with this block, before a worker is created on the same core.
    FrameCore::Hold frame(core);
    StoreFrame(*frame, frames[0].data());
    PrepareFrame(*frame);
    ASSERT_TRUE(ExtractTemplate(*frame, left, top + 1, 40, 40));
  }
  MainThread mainThread;
  std::atomic<int> delivered{0};
  // Declared after mainThread and delivered, so it is destroyed before both, which its callbacks
  // use.
  TrackingWorker worker(core, left, top, left + 39, top + 39, mainThread.Post());
  worker.SetFrameReadyHandler([&delivered](TrackingWorker&, const FrameBitmap&, std::int32_t,
                                           std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                           bool) { ++delivered; });

  auto runFrames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(worker.PushFrame(frames[i % 2].data()));
      // Waiting after each push leaves the worker free for the next one, which the assertion on
      // PushFrame relies on.
      worker.WaitUntilIdle();
    }
  };
  runFrames(10);  // whatever is made once per worker or per process
  const int frameCount = 200;
  // The counter covers all threads, so the difference includes what the worker and the delivery
  // allocate, not just PushFrame.
  const long long before = allocations.load();
  runFrames(frameCount);
  const long long made = allocations.load() - before;
  EXPECT_EQ(delivered.load(), 10 + frameCount);
  std::printf("allocations per frame: %.2f\n", static_cast<double>(made) / frameCount);
  EXPECT_EQ(made, 0);
}

}  // namespace
}  // namespace vantrel::testing
