// The display's off-screen picture as the video window's logic sees it: one frame's width x height
// pixels, row 0 at the top, drawn in one-pixel white outlines. Extents name the first column and
// row inside and the first ones outside (right and bottom edges excluded).
#pragma once

#include <cstdint>

#include "core/bitmap_view.h"

namespace vantrel {

class DisplaySurface {
 public:
  virtual ~DisplaySurface() = default;

  // The surface test: a off-screen picture exists to draw on.
  virtual bool HasSurface() = 0;
  // The readiness test: the display is set up and not in the middle of being set up again.
  virtual bool IsReady() = 0;

  // Draws the frame at (0, 0) at its own size, upright.
  virtual void DrawFrame(const BitmapView& frame) = 0;
  // Outline over columns left..right-1 and rows top..bottom-1.
  virtual void DrawRectangle(std::int32_t left, std::int32_t top, std::int32_t right,
                             std::int32_t bottom) = 0;
  // The mark of a centre (x, y): a vertical stroke over rows y-1..y+2 and a horizontal one over
  // columns x-1..x+2.
  virtual void DrawCross(std::int32_t x, std::int32_t y) = 0;
  // Marks the tracking rectangle just drawn (same extents) as a track judged lost.
  virtual void MarkLost(std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom) = 0;
  // Shows what has been drawn.
  virtual void ShowPicture() = 0;
};

}  // namespace vantrel
