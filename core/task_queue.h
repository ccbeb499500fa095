// A queue of tasks served by one thread: the main loop of programs and tests without a window
// system. Any thread may post; the serving thread runs the tasks in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vantrel {

class TaskQueue {
 public:
  void Post(std::function<void()> task);

  // Runs tasks until `done()` holds (tested before each wait and after each task) or the
  // timeout passes. True when `done()` held.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::hours(24));

  // Runs the tasks queued now and those they queue, without waiting.
  void RunPending();

  // Later posts are dropped, and the queued tasks are destroyed without running.
  void Close();

  // Number of tasks waiting to run.
  std::size_t Size();

  // Wakes a RunUntil so that it tests its condition again.
  void Nudge();

 private:
  // Guards the queue of tasks and the closed and nudged marks.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
  bool nudged_ = false;
};

}  // namespace vantrel
