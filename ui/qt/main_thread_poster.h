// Queues tasks for the main thread from any thread through a context object that lives there.
// Tasks still queued when the context object is destroyed are dropped unrun by Qt, and posts
// after Close() are dropped at once, so a task never runs against a destroyed window.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

#include "core/main_thread_call.h"

namespace vantrel {

class MainThreadPoster {
 public:
  // `context` must live on the main thread and outlive this object (usually its owner).
  explicit MainThreadPoster(QObject* context);
  ~MainThreadPoster();

  MainThreadPoster(const MainThreadPoster&) = delete;
  MainThreadPoster& operator=(const MainThreadPoster&) = delete;

  // Any thread; never blocks on the main thread.
  void Post(std::function<void()> task) const;

  // A post function that stays safe to call after this object is gone.
  PostToMainThread Function() const;

  // Drops every later post. Called by the owner before its context object is torn down.
  void Close();

 private:
  struct State {
    std::mutex mutex;  // held while posting, so Close() cannot overtake a post in progress
    QObject* context = nullptr;
  };
  static void PostTo(State& state, std::function<void()> task);

  std::shared_ptr<State> state_;
};

}  // namespace vantrel
