#include "core/foreground_measure.h"

#include <cstdlib>
#include <limits>

#include "core/processing_state.h"
#include "core/rounding.h"

namespace vantrel {

void AveragePlanes(const TPlane& a, const TPlane& b, TPlane& dest) {
  for (std::int32_t i = 0; i < FramePixels; ++i) {
    dest[i] = static_cast<std::int16_t>((std::int32_t{a[i]} + std::int32_t{b[i]}) >> 1);
  }
}

void BuildDistanceHistogram(const TPlane& plane) {
  DistanceHistogram.fill(0);
  const TPoint centre = Centroid.load();
  const std::int32_t centreRow = FrameHeight - 1 - centre.Y;
  for (std::int32_t r = 0; r < FrameHeight; ++r) {
    const std::int32_t rowDistance = std::abs(centreRow - r);
    const std::int16_t* line = &plane[r * FrameWidth];
    for (std::int32_t c = 0; c < FrameWidth; ++c) {
      if (line[c] != 0) ++DistanceHistogram[std::abs(centre.X - c) + rowDistance];
    }
  }
}

std::int32_t PercentileRadius(std::int32_t count, double percent) {
  if (count == 0) return 1;
  const std::int32_t target = RoundToInt32(count * percent * 0.01);
  std::int32_t running = 0;
  for (std::int32_t bin = 0; bin <= FrameWidth; ++bin) {
    running += DistanceHistogram[bin];
    if (running >= target) return bin;
  }
  return 1;
}

void MeasureForeground(TPlane& plane) {
  // 64-bit sums: a large bright foreground overflows 32 bits.
  std::int64_t count = 0;
  std::int64_t sum = 0;
  std::int64_t sumX = 0;
  std::int64_t sumY = 0;
  for (std::int32_t r = 0; r < FrameHeight; ++r) {
    std::int16_t* line = &plane[r * FrameWidth];
    const std::int16_t* background = &BackgroundPlane[r * FrameWidth];
    std::int64_t rowSum = 0;
    for (std::int32_t c = 0; c < FrameWidth; ++c) {
      const std::int32_t value = line[c];
      if (std::abs(value - background[c]) > ForegroundThreshold) {
        ++count;
        rowSum += value;
        sumX += std::int64_t{value} * c;
      } else {
        line[c] = 0;
      }
    }
    sum += rowSum;
    sumY += rowSum * r;
  }

  if (sum != 0) {
    const double sumAsReal = static_cast<double>(sum);
    const std::int32_t x = RoundToInt32(static_cast<double>(sumX) / sumAsReal);
    const std::int32_t y = (FrameHeight - 1) - RoundToInt32(static_cast<double>(sumY) / sumAsReal);
    Centroid = TPoint{x, y};
    BuildDistanceHistogram(plane);
    const std::int32_t radius = PercentileRadius(static_cast<std::int32_t>(count), RadiusPercent);
    ObjectRadius = radius;
    ObjectDensity = radius == 0 ? std::numeric_limits<double>::infinity()
                                : sumAsReal / (static_cast<double>(radius) * radius);
  } else {
    Centroid = TPoint{0, 0};
    ObjectRadius = 0;
    ObjectDensity = 0.0;
  }

  AveragePlanes(BackgroundPlane, StretchedPlane, BackgroundPlane);
  plane = StretchedPlane;
}

}  // namespace vantrel
