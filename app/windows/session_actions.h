// The user's actions in a live session, kept for FILE.json: numbered as a recording numbers
// them (after the frame that reached the video window last before the action). Every call is
// passed on to the session's recording, when there is one.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/mutex.h"
#include "ui/session_log.h"

namespace vantrel {

class SessionActions final : public SessionLog {
 public:
  explicit SessionActions(SessionLog* next = nullptr) : next_(next) {}

  void FrameArrived(const std::uint8_t* frame, std::size_t length,
                    std::int64_t timestampNs) override;
  void UserActed(const SessionEvent& event) override EXCLUDES(mutex_);

  std::vector<SessionEvent> Events() const EXCLUDES(mutex_);

 private:
  SessionLog* const next_;
  std::atomic<std::int64_t> frames_{0};
  mutable Mutex mutex_;
  std::vector<SessionEvent> events_ GUARDED_BY(mutex_);
};

}  // namespace vantrel
