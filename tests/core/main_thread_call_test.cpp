#include "core/main_thread_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/task_queue.h"

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

// The test's own thread is the main thread: it serves `mainThread_`; calls come from `caller_`.
class MainThreadCallTest : public ::testing::Test {
 protected:
  ~MainThreadCallTest() override {
    if (caller_.joinable()) caller_.join();
  }

  PostToMainThread Post() {
    return [this](std::function<void()> task) { mainThread_.Post(std::move(task)); };
  }

  // Starts a call of `task` on another thread; `returned_` and `result_` tell how it ended.
  void CallFromAnotherThread(std::function<void()> task) {
    caller_ = std::thread([this, task = std::move(task)] {
      result_ = call_.Run(Post(), task);
      returned_ = true;
      mainThread_.Nudge();
    });
  }

  void WaitUntilQueued() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (mainThread_.Size() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(mainThread_.Size(), 1u);
  }

  TaskQueue mainThread_;
  CancellableMainThreadCall call_;
  std::thread caller_;
  std::atomic<bool> returned_{false};
  std::atomic<bool> result_{false};
};

TEST_F(MainThreadCallTest, TheCallerWaitsUntilTheTaskHasRunOnTheMainThread) {
  std::thread::id ranOn;
  CallFromAnotherThread([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_TRUE(mainThread_.RunUntil([&] { return returned_.load(); }, 10s));
  caller_.join();
  EXPECT_TRUE(result_);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(call_.Cancelled());
}

TEST_F(MainThreadCallTest, WithoutAPostFunctionNothingRuns) {
  bool ran = false;
  EXPECT_FALSE(call_.Run({}, [&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST_F(MainThreadCallTest, AfterACancelCallsReturnAtOnceWithoutPosting) {
  call_.Cancel();
  EXPECT_TRUE(call_.Cancelled());
  bool ran = false;
  EXPECT_FALSE(call_.Run(Post(), [&] { ran = true; }));
  EXPECT_EQ(mainThread_.Size(), 0u);
  EXPECT_FALSE(ran);
}

// A call whose task is still queued: the cancel releases the caller, and the task, run later,
// does nothing.
TEST_F(MainThreadCallTest, ACancelReleasesTheCallerOfAQueuedTask) {
  bool ran = false;
  CallFromAnotherThread([&] { ran = true; });
  WaitUntilQueued();
  call_.Cancel();
  caller_.join();
  EXPECT_FALSE(result_);
  mainThread_.RunPending();
  EXPECT_FALSE(ran);
}

// A cancel from inside the running task does not release the caller before the task is done.
TEST_F(MainThreadCallTest, ACancelDuringTheTaskLetsTheTaskFinishFirst) {
  bool returnedEarly = false;
  CallFromAnotherThread([&] {
    call_.Cancel();
    const auto deadline = std::chrono::steady_clock::now() + 100ms;
    while (!returned_.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    returnedEarly = returned_.load();
  });
  EXPECT_TRUE(mainThread_.RunUntil([&] { return returned_.load(); }, 10s));
  caller_.join();
  EXPECT_FALSE(returnedEarly);
  EXPECT_TRUE(result_);
}

}  // namespace
}  // namespace vantrel::testing
