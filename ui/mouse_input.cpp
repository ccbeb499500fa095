#include "ui/mouse_input.h"

#include <algorithm>
#include <limits>

#include "core/frame_geometry.h"
#include "core/rounding.h"

namespace vantrel {

namespace {
// Far outside the frame all positions are alike; clamping keeps the conversion defined.
std::int32_t ToFrameCoordinate(double scaled) {
  constexpr double limit = std::numeric_limits<std::int32_t>::max() / 4;
  return RoundToInt32(std::clamp(scaled, -limit, limit));
}
}  // namespace

void ScaleToFrame(std::int32_t& x, std::int32_t& y, std::int32_t viewWidth,
                  std::int32_t viewHeight) {
  // A view of no size maps everything onto the frame's origin instead of dividing by zero.
  const double scaleX = viewWidth > 0 ? static_cast<double>(FrameWidth) / viewWidth : 0.0;
  const double scaleY = viewHeight > 0 ? static_cast<double>(FrameHeight) / viewHeight : 0.0;
  x = ToFrameCoordinate(scaleX * x);
  y = ToFrameCoordinate(scaleY * y);
}

}  // namespace vantrel
