// A frame geometry as a value. The code that is built once for both geometries (the capture
// layer, the windows' drawing, the tools around the replay) learns the frame size this way
// when it runs; the frame core has it as constants (core/frame_geometry.h), which also names
// the build's own value, BuildGeometry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel {

struct Geometry {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Exclusive radius bounds of the automatic acquisition.
  std::int32_t minRadius = 0;
  std::int32_t maxRadius = 0;

  // Bytes of one row and of one frame of 24-bit pixels, rows without gaps.
  constexpr std::size_t RowBytes() const { return static_cast<std::size_t>(width) * 3; }
  constexpr std::size_t FrameBytes() const { return RowBytes() * static_cast<std::size_t>(height); }
  // "320x240": names a build in messages and file names.
  std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

}  // namespace vantrel
