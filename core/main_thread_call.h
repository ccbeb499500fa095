// Running a task on the main thread and waiting for it, in a way that a stop can interrupt.
#pragma once

#include <functional>

namespace vantrel {

// Queues a task for the main thread and returns at once. The main thread runs queued tasks in
// order; a task that is never run (the program ends first) is simply destroyed.
using PostToMainThread = std::function<void(std::function<void()> task)>;

// A synchronous call on the main thread made from another thread. The caller blocks until the
// task has run; Cancel() (from any thread, e.g. the main thread while it stops the caller) ends
// the wait of a call whose task has not started yet, and makes every later call return at once.
// A task that is still queued when the call is cancelled, or when this object is gone, does
// nothing when it is finally run.
//
// A call allocates nothing: the task queued for the main thread carries only a reference to
// state that is never freed (see the source) and a ticket naming the call, which fits inside
// std::function without a heap block. A `task` that captures no more than two pointers is
// stored inline as well.
class CancellableMainThreadCall {
 public:
  CancellableMainThreadCall();
  ~CancellableMainThreadCall();

  CancellableMainThreadCall(const CancellableMainThreadCall&) = delete;
  CancellableMainThreadCall& operator=(const CancellableMainThreadCall&) = delete;

  // True when the task ran; false when the call was cancelled before it started or no post
  // function is set. One call at a time.
  bool Run(const PostToMainThread& post, std::function<void()> task);
  void Cancel();
  bool Cancelled() const;

  struct Slot;

 private:
  Slot* slot_;
};

}  // namespace vantrel
