#include "core/main_thread_call.h"

namespace vantrel {

namespace {
struct PendingCall {
  bool started = false;
  bool done = false;
};
}  // namespace

bool CancellableMainThreadCall::Run(const PostToMainThread& post, std::function<void()> task) {
  if (!post) return false;
  auto call = std::make_shared<PendingCall>();
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return false;
  }
  // The queued task keeps the shared state alive, never the caller: a call that was cancelled
  // and whose caller is long gone finds `cancelled` and touches nothing else.
  post([state = state_, call, task = std::move(task)] {
    {
      std::lock_guard lock(state->mutex);
      if (state->cancelled) return;
      call->started = true;
    }
    // Whatever happens in the task, the waiting caller must be released.
    struct Release {
      State& state;
      PendingCall& call;
      ~Release() {
        std::lock_guard lock(state.mutex);
        call.done = true;
        state.changed.notify_all();
      }
    } release{*state, *call};
    task();
  });
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return call->done || (state_->cancelled && !call->started); });
  return call->done;
}

void CancellableMainThreadCall::Cancel() {
  std::lock_guard lock(state_->mutex);
  state_->cancelled = true;
  state_->changed.notify_all();
}

bool CancellableMainThreadCall::Cancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

}  // namespace vantrel
