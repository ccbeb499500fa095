/*
 * Turns the window's frames and actions into calls on an optional SessionLog; with a null log each
 * method returns without effect, so callers need no check of their own.
 */
#include "ui/session_action_log.h"

namespace vantrel {

void SessionActionLog::FrameArrived(const std::uint8_t* frame, std::size_t length,
                                    std::int64_t timestampNs) {
  if (log_) log_->FrameArrived(frame, length, timestampNs);
}

void SessionActionLog::Action(SessionEvent::Kind kind, std::int32_t left, std::int32_t top,
                              std::int32_t right, std::int32_t bottom) {
  if (!log_) return;
  SessionEvent event;
  event.kind = kind;
  event.left = left;
  event.top = top;
  event.right = right;
  event.bottom = bottom;
  log_->UserActed(event);
}

// Sets the event's frame itself, whereas Action leaves it at SessionEvent's default.
void SessionActionLog::FrameSkipped(std::int64_t frame) {
  if (!log_) return;
  SessionEvent event;
  event.kind = SessionEvent::Kind::Skipped;
  event.frame = frame;
  log_->UserActed(event);
}

}  // namespace vantrel
