// A 24-bit bitmap of one frame: FrameWidth x FrameHeight, blue-green-red pixels, top row first,
// rows of exactly FrameWidth * 3 bytes, so that one copy of FrameBuffer fills it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/bitmap_view.h"
#include "core/frame_geometry.h"

namespace vantrel {

class FrameBitmap {
 public:
  FrameBitmap() : bits_(std::make_unique<RgbFrame>()) {}

  static constexpr std::int32_t Width() { return FrameWidth; }
  static constexpr std::int32_t Height() { return FrameHeight; }
  static constexpr std::int32_t RowBytes() { return FrameRowBytes; }

  // Start of the pixel memory: the top picture row.
  std::uint8_t* Pixels() { return bits_->data(); }
  const std::uint8_t* Pixels() const { return bits_->data(); }

  BitmapView View() const { return {Pixels(), FrameWidth, FrameHeight}; }

  // Pixel memory of picture row y (counted from the top).
  const std::uint8_t* PictureRow(std::int32_t y) const {
    return Pixels() + static_cast<std::ptrdiff_t>(y) * RowBytes();
  }

 private:
  std::unique_ptr<RgbFrame> bits_;  // on the heap: a 720 x 780 frame is 1.6 MB
};

}  // namespace vantrel
