// A point of the picture; free of the frame size, so that code built once for both geometries
// can use it.
#pragma once

#include <cstdint>

namespace vantrel {

struct FramePoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const FramePoint&, const FramePoint&) = default;
};

}  // namespace vantrel
