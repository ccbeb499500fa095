/*
 * Runs posted tasks in order on the thread that calls RunUntil or RunPending. The mutex covers
 * only the queue and its two flags: a task is moved out under the lock and called after its
 * release, so it may itself post, nudge or close.
 */
#include "core/task_queue.h"

#include <utility>

namespace vantrel {

void TaskQueue::Post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  tasks_.push_back(std::move(task));
  changed_.notify_all();
}

void TaskQueue::Nudge() {
  std::lock_guard lock(mutex_);
  // The flag outlasts the notification, so a nudge landing between RunUntil's done() test and its
  // wait still ends that wait.
  nudged_ = true;
  changed_.notify_all();
}

bool TaskQueue::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // Pending work satisfies the wait even past the deadline, so the timeout takes effect only
      // with no task or nudge pending.
      if (!changed_.wait_until(lock, deadline, [&] { return !tasks_.empty() || nudged_; })) {
        return done();
      }
      nudged_ = false;
      if (tasks_.empty()) continue;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
  return true;
}

std::size_t TaskQueue::Size() {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

void TaskQueue::RunPending() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void TaskQueue::Close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
    changed_.notify_all();
  }
  // Destroyed outside the lock: a task's captures may post or lock in their destructors.
}

}  // namespace vantrel
