#include "core/main_thread_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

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

// A post that hands the task over twice: the second copy finds the call's task taken and does
// nothing.
TEST_F(MainThreadCallTest, ATaskHandedOverTwiceRunsOnce) {
  int runs = 0;
  const PostToMainThread twice = [](std::function<void()> task) {
    task();
    task();
  };
  EXPECT_TRUE(call_.Run(twice, [&] { ++runs; }));
  EXPECT_EQ(runs, 1);
}

// A cancelled call lets go of its task (and of what the task holds) when it returns, though a
// copy of it is still queued.
TEST_F(MainThreadCallTest, ACancelledCallReleasesItsTaskWhenItReturns) {
  auto held = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = held;
  CallFromAnotherThread([held = std::move(held)] { ++*held; });
  WaitUntilQueued();
  call_.Cancel();
  caller_.join();
  EXPECT_FALSE(result_);
  EXPECT_TRUE(watch.expired());
}

// Call state is handed on to later calls. A task still queued from an ended call must not run
// the task of a later call that waits on the same state.
TEST_F(MainThreadCallTest, AQueuedTaskOfAnEndedCallDoesNotRunALaterCallsTask) {
  TaskQueue oldQueue;
  bool firstRan = false;
  {
    CancellableMainThreadCall first;
    std::thread caller([&] {
      EXPECT_FALSE(first.Run([&](std::function<void()> task) { oldQueue.Post(std::move(task)); },
                             [&] { firstRan = true; }));
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (oldQueue.Size() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(oldQueue.Size(), 1u);
    first.Cancel();
    caller.join();
  }
  // Several later calls, so that one of them gets the ended call's state whichever it is.
  constexpr int Calls = 4;
  std::atomic<int> runs{0};
  std::atomic<int> returned{0};
  {
    std::vector<std::unique_ptr<CancellableMainThreadCall>> calls;
    std::vector<std::thread> callers;
    for (int i = 0; i < Calls; ++i) calls.push_back(std::make_unique<CancellableMainThreadCall>());
    for (int i = 0; i < Calls; ++i) {
      callers.emplace_back([&, call = calls[static_cast<std::size_t>(i)].get()] {
        EXPECT_TRUE(call->Run(Post(), [&] { ++runs; }));
        ++returned;
        mainThread_.Nudge();
      });
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (mainThread_.Size() < Calls && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(mainThread_.Size(), static_cast<std::size_t>(Calls));
    oldQueue.RunPending();
    EXPECT_FALSE(firstRan);
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(returned.load(), 0);
    EXPECT_TRUE(mainThread_.RunUntil([&] { return returned.load() == Calls; }, 10s));
    for (std::thread& caller : callers) caller.join();
  }
  EXPECT_EQ(runs.load(), Calls);
}

// The same for a task of an ended call run before any later call: the call's state is fresh
// (made while many other calls exist), so its ticket is the first one.
TEST_F(MainThreadCallTest, AQueuedTaskOfAnEndedCallDoesNothingWhenRunLate) {
  TaskQueue oldQueue;
  bool ran = false;
  {
    std::vector<std::unique_ptr<CancellableMainThreadCall>> others;
    for (int i = 0; i < 64; ++i) others.push_back(std::make_unique<CancellableMainThreadCall>());
    CancellableMainThreadCall call;
    std::thread caller([&] {
      EXPECT_FALSE(call.Run([&](std::function<void()> task) { oldQueue.Post(std::move(task)); },
                            [&] { ran = true; }));
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (oldQueue.Size() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(oldQueue.Size(), 1u);
    call.Cancel();
    caller.join();
  }
  EXPECT_NO_THROW(oldQueue.RunPending());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vantrel::testing
