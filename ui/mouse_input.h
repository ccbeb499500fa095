// Mouse events in the terms of the video window's handlers.
#pragma once

#include <cstdint>

namespace vantrel {

enum class MouseButton { Left, Right, Middle };

// The Shift key and the buttons held at the moment of an event (for a press, with the pressed
// button). Other keys are not told: nothing reads them.
using HeldKeys = std::uint32_t;
inline constexpr HeldKeys ShiftKeyHeld = 1u << 0;
inline constexpr HeldKeys LeftButtonHeld = 1u << 3;
inline constexpr HeldKeys RightButtonHeld = 1u << 4;
inline constexpr HeldKeys MiddleButtonHeld = 1u << 5;

// Maps a position in a view of viewWidth x viewHeight pixels onto the frame, halves to even;
// not clipped.
void ScaleToFrame(std::int32_t& x, std::int32_t& y, std::int32_t viewWidth,
                  std::int32_t viewHeight);

}  // namespace vantrel
