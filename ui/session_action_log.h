// What the video window tells its session log: the frames it dispatches, the user's actions
// and the timer in the window's terms, and the frames the busy worker skipped. Called with the
// window's lock held, so that each action lands exactly between two frames; without a log,
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/session_event.h"
#include "ui/session_log.h"

namespace vantrel {

class SessionActionLog {
 public:
  explicit SessionActionLog(SessionLog* log) : log_(log) {}

  void FrameArrived(const std::uint8_t* frame, std::size_t length, std::int64_t timestampNs);
  // An action with a rectangle (or none).
  void Action(SessionEvent::Kind kind, std::int32_t left = 0, std::int32_t top = 0,
              std::int32_t right = 0, std::int32_t bottom = 0);
  // An action at a point of the frame.
  void Point(SessionEvent::Kind kind, std::int32_t x, std::int32_t y) { Action(kind, x, y); }
  // `frame`, counted among the frames dispatched, got no pass of the worker.
  void FrameSkipped(std::int64_t frame);

 private:
  SessionLog* const log_;
};

}  // namespace vantrel
