// A user action on the windows in the text form that the headless replay takes and the
// session recording writes: "N:ACTION", run after frame N (counted from 0), with ACTION one of
//   select:L,T,R,B  a left press at (L,T) and its release at (R,B), in frame pixels
//   right           a right press
//   measure, watch  a click on the dispatcher's first or second button
// and the forms a recording writes to reproduce a live session exactly:
//   press:X,Y       a left press at (X,Y) that starts a selection
//   press           a press of another button: back to the live picture only
//   move:X,Y        the selection's second corner follows the mouse to (X,Y)
//   release:X,Y     the release that ends the selection at (X,Y)
//   timer           the five-second timer of the automatic tracking fired
//   skipped         frame N itself was not handed to the busy tracking worker
//   missing         frame N itself is not in the recording (the encoder fell behind)
//   checksum:HEX    frame N itself as the window got it: the CRC-32 of its RGB24 bytes, rows
//                   taken bottom row first (FrameChecksum), eight hexadecimal digits
//   recorded        these events record a whole session: the five-second timer fires only at
//                   its timer events, not by the frames' times
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

struct SessionEvent {
  enum class Kind {
    Select,
    Right,
    Measure,
    Watch,
    Press,
    PressOther,
    Move,
    Release,
    Timer,
    Skipped,
    Missing,
    Recorded,
    Checksum,
  };
  std::int64_t frame = 0;
  Kind kind = Kind::Right;
  // Select: the press at (left, top), the release at (right, bottom). Press, Move, Release:
  // the point at (left, top).
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::uint32_t checksum = 0;  // Checksum: the frame's CRC-32
  friend bool operator==(const SessionEvent&, const SessionEvent&) = default;
};

// "N:ACTION" without a line break.
std::string FormatSessionEvent(const SessionEvent& event);

// False when `text` is not exactly one "N:ACTION" with N >= 0.
bool ParseSessionEvent(std::string_view text, SessionEvent& event);

// Skipped, Missing and Checksum say something about frame N itself; the others act after it.
bool IsFrameFact(SessionEvent::Kind kind);

}  // namespace vantrel
