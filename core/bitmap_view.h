// A read-only view of a 24-bit bitmap (blue, green, red), top row first, rows of exactly
// width * 3 bytes: how a frame travels to code that is not built for one frame size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

struct BitmapView {
  const std::uint8_t* bits = nullptr;  // the top picture row
  std::int32_t width = 0;
  std::int32_t height = 0;

  std::size_t RowBytes() const { return static_cast<std::size_t>(width) * 3; }
  // Pixel memory of picture row y (counted from the top).
  const std::uint8_t* PictureRow(std::int32_t y) const {
    return bits + static_cast<std::size_t>(y) * RowBytes();
  }
};

}  // namespace vantrel
