// The display's surfaces on Qt: a frame-size back image that the video window's logic draws
// on (from the capture thread or the main thread), and the presented picture that the display
// widget paints on the main thread.
//
// Drawing is in one-pixel white outlines: DrawRectangle outlines columns left..right-1 and rows
// top..bottom-1; extents given the wrong way round are swapped first, and a rectangle of zero
// width or height draws nothing. A line leaves out its end point. Everything is clipped to the
// frame.
//
// Threads: the back image has its own lock (drawing against the main thread's set-up); the
// presented picture another (Present against paint). Present copies into a preallocated buffer and
// paint swaps buffers, so neither allocates per frame nor holds a lock while scaling.
#pragma once

#include <QImage>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "ports/display_surface.h"

class QPainter;
class QRect;

namespace vantrel {

struct DisplayCounts {
  std::uint64_t presented = 0;    // pictures handed over by Present
  std::uint64_t shown = 0;        // of those, painted on the screen
  std::uint64_t overwritten = 0;  // replaced by a newer one before they were painted
};

class QtDisplaySurface final : public DisplaySurface {
 public:
  // A surface of `width` x `height` pixels. `presented` runs on the drawing thread after each
  // Present; it asks for a repaint.
  QtDisplaySurface(std::int32_t width, std::int32_t height, std::function<void()> presented);

  // Main thread: sets the surface up, or again after a change of the display: the image is
  // cleared. Not ready while this runs.
  void Initialize();

  bool HasSurface() override;
  bool IsReady() override;
  // A bitmap of another size is drawn where it overlaps the surface.
  void DrawFrame(const BitmapView& frame) override;
  void DrawRectangle(std::int32_t left, std::int32_t top, std::int32_t right,
                     std::int32_t bottom) override;
  void DrawCross(std::int32_t x, std::int32_t y) override;
  // A dashed outline in TextColour two pixels outside the rectangle, clipped to the frame.
  void MarkLost(std::int32_t left, std::int32_t top, std::int32_t right,
                std::int32_t bottom) override;
  void ShowPicture() override;

  // Main thread: paints the latest presented picture stretched over `target`.
  void Paint(QPainter& painter, const QRect& target);

  // A copy of the latest presented picture (frame size, RGB32).
  QImage ShownPicture() const;
  DisplayCounts Counts() const;

  // The drawing tools: a solid white one-pixel pen and no fill (outlines only); text,
  // where the picture gets any, is drawn in TextColour.
  static constexpr QRgb PenColor = 0xFFFFFFFF;
  static constexpr QRgb TextColour = 0xFFFF64FF;  // (255, 100, 255)
  static constexpr std::int32_t LostDash = 3;     // pixels drawn, then left, along a lost mark

 private:
  // The caller holds backMutex_.
  void PlotLocked(std::int32_t x, std::int32_t y);
  void HorizontalLocked(std::int32_t left, std::int32_t right, std::int32_t y);
  void VerticalLocked(std::int32_t x, std::int32_t top, std::int32_t bottom);
  // A line from (fromX, fromY) towards (toX, toY), without the end point.
  void LineLocked(std::int32_t fromX, std::int32_t fromY, std::int32_t toX, std::int32_t toY);

  const std::int32_t width_;
  const std::int32_t height_;
  std::function<void()> presented_;
  std::atomic<bool> hasSurface_{false};
  std::atomic<bool> ready_{false};

  mutable std::mutex backMutex_;  // guards the fields up to presentMutex_
  QImage back_;

  mutable std::mutex presentMutex_;  // guards the fields below
  QImage pending_;                   // filled by Present
  bool pendingIsNew_ = false;
  std::int64_t pendingArrival_ = 0;  // its frame's arrival, for the latency trace
  DisplayCounts counts_;

  QImage shown_;  // what Paint draws; swapped under presentMutex_, only by Paint (main thread)
};

}  // namespace vantrel
