// Running a task on the main thread and waiting for it, in a way that a stop can interrupt.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vantrel {

// Queues a task for the main thread and returns at once. The main thread runs queued tasks in
// order; a task that is never run (the program ends first) is simply destroyed.
using PostToMainThread = std::function<void(std::function<void()> task)>;

// A synchronous call on the main thread made from another thread. The caller blocks until the
// task has run; Cancel() (from any thread, e.g. the main thread while it stops the caller) ends
// the wait of a call whose task has not started yet, and makes every later call return at once.
// A task that is still queued when the call is cancelled does nothing when it is finally run.
class CancellableMainThreadCall {
 public:
  CancellableMainThreadCall() : state_(std::make_shared<State>()) {}

  // True when the task ran; false when the call was cancelled before it started or no post
  // function is set.
  bool Run(const PostToMainThread& post, std::function<void()> task);
  void Cancel();
  bool Cancelled() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace vantrel
