// Keeps a record of a session at the video window: the frames that reach it and the user's
// actions, for replaying the session later. Both calls come with the window's state locked,
// so an action is ordered exactly between the frames handled before and after it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/session_event.h"

namespace vantrel {

class SessionLog {
 public:
  virtual ~SessionLog() = default;
  // Capture thread: a frame of `length` bytes, bottom-up RGB24, before it is dispatched. Must
  // not wait for anything slow (a disk).
  virtual void FrameArrived(const std::uint8_t* frame, std::size_t length,
                            std::int64_t timestampNs) = 0;
  // Main thread: the user acted; `event.frame` is left for the log to fill in.
  virtual void UserActed(const SessionEvent& event) = 0;
};

}  // namespace vantrel
