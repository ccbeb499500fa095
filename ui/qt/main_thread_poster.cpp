/*
 * Hands tasks to the context object's event queue under a lock shared with Close(), which clears
 * the context so that later posts do nothing.
 */
#include "ui/qt/main_thread_poster.h"

#include <QMetaObject>

namespace vantrel {

MainThreadPoster::MainThreadPoster(QObject* context) : state_(std::make_shared<State>()) {
  state_->context = context;
}

MainThreadPoster::~MainThreadPoster() { Close(); }

void MainThreadPoster::PostTo(State& state, std::function<void()> task) {
  std::lock_guard lock(state.mutex);
  if (state.context == nullptr || !task) return;
  QMetaObject::invokeMethod(state.context, std::move(task), Qt::QueuedConnection);
}

void MainThreadPoster::Post(std::function<void()> task) const { PostTo(*state_, std::move(task)); }

PostToMainThread MainThreadPoster::Function() const {
  // Captures the shared state, not `this`: it outlives the poster, and a late call finds a null
  // context.
  return [state = state_](std::function<void()> task) { PostTo(*state, std::move(task)); };
}

void MainThreadPoster::Close() {
  std::lock_guard lock(state_->mutex);
  state_->context = nullptr;
}

}  // namespace vantrel
