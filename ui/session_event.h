// A user action on the windows in the text form that the headless replay takes and the
// session recording writes: "N:ACTION", run after frame N, with ACTION one of
// select:L,T,R,B (a left press at (L,T) and its release at (R,B), in frame pixels), right
// (a right press), measure and watch (a click on the dispatcher's first or second button).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

struct SessionEvent {
  enum class Kind { Select, Right, Measure, Watch };
  std::int64_t frame = 0;
  Kind kind = Kind::Right;
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // Select only
  friend bool operator==(const SessionEvent&, const SessionEvent&) = default;
};

// "N:ACTION" without a line break.
std::string FormatSessionEvent(const SessionEvent& event);

// False when `text` is not exactly one "N:ACTION" with N >= 0.
bool ParseSessionEvent(std::string_view text, SessionEvent& event);

}  // namespace vantrel
