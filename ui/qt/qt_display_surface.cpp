/*
 * Draws a frame and its marks on a back image, copies the finished picture into a pending one, and
 * swaps that with the shown one when the widget paints. DrawFrame has to come before the marks,
 * since it overwrites the pixels under them, and ShowPicture after both. The three images share
 * one size and format, which the plain copy relies on.
 */
#include "ui/qt/qt_display_surface.h"

#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/latency_probe.h"
#include "core/point.h"

namespace vantrel {

namespace {

QImage FrameImage(std::int32_t width, std::int32_t height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image;
}

}  // namespace

QtDisplaySurface::QtDisplaySurface(std::int32_t width, std::int32_t height,
                                   std::function<void()> presented)
    : width_(width),
      height_(height),
      presented_(std::move(presented)),
      back_(FrameImage(width, height)),
      pending_(FrameImage(width, height)),
      shown_(FrameImage(width, height)) {}

void QtDisplaySurface::Initialize() {
  ready_.store(false);
  {
    // Waits for a drawing call in progress. Only the back image is cleared: a repaint still shows
    // the last presented picture until the next ShowPicture().
    std::lock_guard lock(backMutex_);
    back_.fill(Qt::black);
  }
  hasSurface_.store(true);
  ready_.store(true);
}

bool QtDisplaySurface::HasSurface() { return hasSurface_.load(); }

bool QtDisplaySurface::IsReady() { return ready_.load(); }

void QtDisplaySurface::DrawFrame(const BitmapView& frame) {
  std::lock_guard lock(backMutex_);
  // A smaller bitmap leaves the rest of the back image as it was.
  const std::int32_t width = std::min(frame.width, width_);
  for (std::int32_t y = 0; y < std::min(frame.height, height_); ++y) {
    const std::uint8_t* source = frame.PictureRow(y);
    auto* target = reinterpret_cast<QRgb*>(back_.scanLine(y));
    // Three bytes a pixel, in the order blue, green, red.
    for (std::int32_t x = 0; x < width; ++x, source += 3)
      target[x] = qRgb(source[2], source[1], source[0]);
  }
}

void QtDisplaySurface::PlotLocked(std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  reinterpret_cast<QRgb*>(back_.scanLine(y))[x] = PenColor;
}

void QtDisplaySurface::HorizontalLocked(std::int32_t left, std::int32_t right, std::int32_t y) {
  if (y < 0 || y >= height_) return;
  auto* row = reinterpret_cast<QRgb*>(back_.scanLine(y));
  for (std::int32_t x = std::max(left, 0); x <= std::min(right, width_ - 1); ++x) row[x] = PenColor;
}

void QtDisplaySurface::VerticalLocked(std::int32_t x, std::int32_t top, std::int32_t bottom) {
  if (x < 0 || x >= width_) return;
  for (std::int32_t y = std::max(top, 0); y <= std::min(bottom, height_ - 1); ++y)
    reinterpret_cast<QRgb*>(back_.scanLine(y))[x] = PenColor;
}

void QtDisplaySurface::DrawRectangle(std::int32_t left, std::int32_t top, std::int32_t right,
                                     std::int32_t bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right == left || bottom == top) return;
  std::lock_guard lock(backMutex_);
  // The helpers take inclusive ends, hence the -1: left 10 and right 14 give columns 10 to 13.
  HorizontalLocked(left, right - 1, top);
  HorizontalLocked(left, right - 1, bottom - 1);
  VerticalLocked(left, top, bottom - 1);
  VerticalLocked(right - 1, top, bottom - 1);
}

void QtDisplaySurface::DrawCross(std::int32_t x, std::int32_t y) {
  std::lock_guard lock(backMutex_);
  // The end points are left out, so a cross at (10, 10) covers rows 12 down to 9 and columns 12
  // down to 9.
  LineLocked(x, y + 2, x, y - 2);
  LineLocked(x + 2, y, x - 2, y);
}

void QtDisplaySurface::LineLocked(std::int32_t fromX, std::int32_t fromY, std::int32_t x,
                                  std::int32_t y) {
  // Bresenham, stopping one pixel short of (x, y).
  std::int32_t px = fromX;
  std::int32_t py = fromY;
  const std::int32_t dx = std::abs(x - px);
  const std::int32_t dy = -std::abs(y - py);
  const std::int32_t stepX = px < x ? 1 : -1;
  const std::int32_t stepY = py < y ? 1 : -1;
  std::int32_t error = dx + dy;
  while (px != x || py != y) {
    PlotLocked(px, py);
    // Taken once for both tests, so that one step can move along both axes. From (0, 0) to (4, 2)
    // this plots (0, 0), (1, 1), (2, 1) and (3, 2).
    const std::int32_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      px += stepX;
    }
    if (twice <= dx) {
      error += dx;
      py += stepY;
    }
  }
}

void QtDisplaySurface::MarkLost(std::int32_t left, std::int32_t top, std::int32_t right,
                                std::int32_t bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // A dashed outline two pixels outside the rectangle's (columns left..right-1, rows
  // top..bottom-1), walked clockwise from its top-left corner.
  const std::int32_t x0 = left - 2, y0 = top - 2, x1 = right + 1, y1 = bottom + 1;
  std::lock_guard lock(backMutex_);
  std::int32_t step = 0;
  const auto dash = [&](std::int32_t x, std::int32_t y) {
    // The step is counted before the clipping tests, so points off the frame use up their share of
    // the pattern and the dashes do not shift at the border. Steps 0 to 2 are drawn, 3 to 5 left
    // out.
    if (step++ % (2 * LostDash) < LostDash && x >= 0 && y >= 0 && x < width_ && y < height_)
      reinterpret_cast<QRgb*>(back_.scanLine(y))[x] = TextColour;
  };
  // Each side leaves its last corner to the next one, so no corner is counted twice.
  for (std::int32_t x = x0; x < x1; ++x) dash(x, y0);
  for (std::int32_t y = y0; y < y1; ++y) dash(x1, y);
  for (std::int32_t x = x1; x > x0; --x) dash(x, y1);
  for (std::int32_t y = y1; y > y0; --y) dash(x0, y);
}

void QtDisplaySurface::ShowPicture() {
  {
    std::scoped_lock lock(backMutex_, presentMutex_);
    std::memcpy(pending_.bits(), back_.constBits(), static_cast<std::size_t>(back_.sizeInBytes()));
    // The picture before was never painted. Three calls followed by one Paint() count 3 presented,
    // 2 overwritten and 1 shown.
    if (pendingIsNew_) ++counts_.overwritten;
    pendingIsNew_ = true;
    pendingArrival_ = latency_probe::ArrivalOnThisThread();
    ++counts_.presented;
  }
  // Called after both locks are released, so the callback may itself use the surface.
  if (presented_) presented_();
}

void QtDisplaySurface::Paint(QPainter& painter, const QRect& target) {
  std::int64_t newArrival = 0;
  {
    std::lock_guard lock(presentMutex_);
    if (pendingIsNew_) {
      // Swapping exchanges the buffers without copying pixels; the old shown picture becomes the
      // buffer that the next ShowPicture() fills.
      pending_.swap(shown_);
      pendingIsNew_ = false;
      ++counts_.shown;
      newArrival = pendingArrival_;
    }
  }
  painter.drawImage(target, shown_);
  // The arrival stays 0 when a repaint only draws the same picture again.
  latency_probe::PictureShown(newArrival);
}

QImage QtDisplaySurface::ShownPicture() const {
  std::lock_guard lock(presentMutex_);
  // A deep copy: the buffers are reused for later frames.
  return (pendingIsNew_ ? pending_ : shown_).copy();
}

DisplayCounts QtDisplaySurface::Counts() const {
  std::lock_guard lock(presentMutex_);
  return counts_;
}

}  // namespace vantrel
