#include "app/windows/session_actions.h"

#include <algorithm>

namespace vantrel {

void SessionActions::FrameArrived(const std::uint8_t* frame, std::size_t length,
                                  std::int64_t timestampNs) {
  ++frames_;
  if (next_) next_->FrameArrived(frame, length, timestampNs);
}

void SessionActions::UserActed(const SessionEvent& event) {
  // A frame the busy worker skipped is no action of the user's.
  if (event.kind != SessionEvent::Kind::Skipped) {
    // Frames arrive under the window's lock, as this call does: the count is exact. An action
    // before the first frame runs after it in a replay: there is nothing earlier.
    SessionEvent kept = event;
    kept.frame = std::max<std::int64_t>(frames_.load(), 1) - 1;
    MutexLock lock(mutex_);
    events_.push_back(kept);
  }
  if (next_) next_->UserActed(event);
}

std::vector<SessionEvent> SessionActions::Events() const {
  MutexLock lock(mutex_);
  return events_;
}

}  // namespace vantrel
