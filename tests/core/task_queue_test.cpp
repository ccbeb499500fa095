/*
 * Drains a task queue from the test's own thread to check posting order, the discarding of tasks
 * on close, and a wait that times out.
 */
#include "core/task_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

TEST(TaskQueueTest, RunsTasksInTheOrderTheyWerePosted) {
  for (const bool waiting : {false, true}) {
    TaskQueue queue;
    std::vector<int> order;
    // The task runs after this loop has ended, so i is captured by value.
    for (int i = 0; i < 3; ++i) queue.Post([&order, i] { order.push_back(i); });
    EXPECT_EQ(queue.Size(), 3u);
    if (waiting) {
      // The condition holds once the third task has run; 10s only bounds a failing run.
      EXPECT_TRUE(queue.RunUntil([&] { return order.size() == 3; }, 10s));
    } else {
      queue.RunPending();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2})) << (waiting ? "RunUntil" : "RunPending");
    EXPECT_EQ(queue.Size(), 0u);
  }
}

TEST(TaskQueueTest, RunPendingAlsoRunsWhatItsTasksPost) {
  TaskQueue queue;
  std::vector<int> order;
  queue.Post([&] {
    order.push_back(1);
    // Posted while 2 is already queued, so 3 lands behind it.
    queue.Post([&] { order.push_back(3); });
  });
  queue.Post([&] { order.push_back(2); });
  queue.RunPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(TaskQueueTest, AClosedQueueDropsQueuedAndLaterTasks) {
  TaskQueue queue;
  int runs = 0;
  queue.Post([&] { ++runs; });
  queue.Close();
  queue.Post([&] { ++runs; });
  // Zero covers both the task queued before Close and the one posted after.
  EXPECT_EQ(queue.Size(), 0u);
  queue.RunPending();
  EXPECT_EQ(runs, 0);
}

TEST(TaskQueueTest, RunUntilReportsAConditionThatNeverHeld) {
  TaskQueue queue;
  EXPECT_FALSE(queue.RunUntil([] { return false; }, 20ms));
}

}  // namespace
}  // namespace vantrel::testing
