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
  // Capture thread: a frame of `length` bytes, RGB24 top row first, before it is dispatched. Must
  // not wait for anything slow (a disk).
  virtual void FrameArrived(const std::uint8_t* frame, std::size_t length,
                            std::int64_t timestampNs) = 0;
  // Something the replay must do again at this place in the frames: a user action or the
  // five-second timer (main thread), or a frame that the busy worker skipped (capture thread,
  // right after its FrameArrived; or at closing, for the frame whose picture never came).
  // `event.frame` is left for the log to fill in, except for a skipped frame, where it is the
  // frame's index among those that reached the window.
  virtual void UserActed(const SessionEvent& event) = 0;
};

}  // namespace vantrel
