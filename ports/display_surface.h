// The display's back surface as the video window's logic sees it: one frame's width x height
// pixels, row 0 at the top, drawn with a white pen and a hollow brush.
#pragma once

#include <cstdint>

#include "core/bitmap_view.h"

namespace vantrel {

class DisplaySurface {
 public:
  virtual ~DisplaySurface() = default;

  // The surface test: a back surface exists to draw on.
  virtual bool HasSurface() = 0;
  // The readiness test: the display is set up and not in the middle of being set up again.
  virtual bool IsReady() = 0;

  // Draws the bitmap at (0, 0) at its own size, upright.
  virtual void DrawBitmap(const BitmapView& bitmap) = 0;
  // Outline over columns left..right-1 and rows top..bottom-1 (right and bottom edges excluded).
  virtual void Rectangle(std::int32_t left, std::int32_t top, std::int32_t right,
                         std::int32_t bottom) = 0;
  virtual void MoveToEx(std::int32_t x, std::int32_t y) = 0;
  // A line from the current position to (x, y) without the end point, which becomes current.
  virtual void LineTo(std::int32_t x, std::int32_t y) = 0;
  // Marks the tracking rectangle just drawn (same extents) as a track judged lost.
  virtual void MarkLost(std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom) = 0;
  // Ends a run of drawing operations.
  virtual void ReleaseDC() = 0;
  // Presents what has been drawn.
  virtual void Flip() = 0;
};

}  // namespace vantrel
