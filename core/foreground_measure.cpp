#include "core/foreground_measure.h"

#include <array>
#include <cstdlib>
#include <limits>

#include "core/foreground_pass.h"
#include "core/pixel_kernels.h"
#include "core/processing_state.h"
#include "core/rounding.h"

namespace vantrel {

void StopMeasuring() {
  PostProcessHook = nullptr;
  Centroid = FramePoint{0, 0};
  ObjectRadius = 0;
}

void AveragePlanes(const FramePlane& a, const FramePlane& b, FramePlane& dest) {
  for (std::int32_t i = 0; i < FramePixels; ++i) {
    dest[i] = static_cast<std::int16_t>((std::int32_t{a[i]} + std::int32_t{b[i]}) >> 1);
  }
}

void BuildDistanceHistogram(const FramePlane& plane) {
  DistanceHistogram.fill(0);
  const FramePoint centre = Centroid.load();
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

namespace {

// Marks of the foreground pixels of one measurement (kernels::KernelTable::ForegroundPass). Like
// the planes, used by one frame's work at a time.
std::array<std::uint16_t, kernels::MarkElements> Marks;

FramePoint CentreOf(const kernels::ForegroundTotals& sums) {
  if (sums.Sum == 0) return {0, 0};
  const double sumAsReal = static_cast<double>(sums.Sum);
  return {RoundToInt32(static_cast<double>(sums.SumX) / sumAsReal),
          (FrameHeight - 1) - RoundToInt32(static_cast<double>(sums.SumY) / sumAsReal)};
}

// The measurement when `plane` is also one that its end reads: one step after the other.
kernels::ForegroundTotals MeasureStepByStep(FramePlane& plane) REQUIRES(FrameMutex) {
  // 64-bit sums: a large bright foreground overflows 32 bits.
  const kernels::ForegroundTotals sums =
      kernels::Kernels().ForegroundSums(plane.data(), BackgroundPlane.data());
  Centroid = CentreOf(sums);
  for (std::int32_t i = 0; i < FramePixels; ++i) {
    if (std::abs(plane[i] - BackgroundPlane[i]) <= ForegroundThreshold) plane[i] = 0;
  }
  if (sums.Sum != 0) BuildDistanceHistogram(plane);
  AveragePlanes(BackgroundPlane, StretchedPlane, BackgroundPlane);
  plane = StretchedPlane;
  return sums;
}

// The radius within which RadiusPercent of the foreground lies, and the density, from the sums
// and the histogram of a measurement.
void SetObjectSize(const kernels::ForegroundTotals& sums) REQUIRES(FrameMutex) {
  if (sums.Sum != 0) {
    const std::int32_t radius =
        PercentileRadius(static_cast<std::int32_t>(sums.Count), RadiusPercent);
    ObjectRadius = radius;
    ObjectDensity = radius == 0
                        ? std::numeric_limits<double>::infinity()
                        : static_cast<double>(sums.Sum) / (static_cast<double>(radius) * radius);
  } else {
    ObjectRadius = 0;
    ObjectDensity = 0.0;
  }
}

}  // namespace

// One pass for the sums, the marks of the pixels the steps would leave in the plane, the
// background's move and the plane's reset to StretchedPlane; the histogram, which needs the
// centre, then reads only the marks.
kernels::ForegroundTotals PassForegroundRows(FramePlane& plane, std::int32_t firstRow,
                                             std::int32_t rows) {
  return kernels::Kernels().ForegroundPass(plane.data(), BackgroundPlane.data(),
                                           StretchedPlane.data(), Marks.data(), firstRow, rows);
}

void EndForegroundMeasurement(const kernels::ForegroundTotals& sums) {
  const FramePoint centre = CentreOf(sums);
  Centroid = centre;
  if (sums.Sum != 0) {
    DistanceHistogram.fill(0);
    kernels::Kernels().CountDistances(Marks.data(), centre.X, FrameHeight - 1 - centre.Y,
                                      DistanceHistogram.data());
  }
  SetObjectSize(sums);
}

void MeasureForeground(FramePlane& plane) {
  if (&plane == &BackgroundPlane || &plane == &StretchedPlane) {
    SetObjectSize(MeasureStepByStep(plane));
  } else {
    EndForegroundMeasurement(PassForegroundRows(plane, 0, FrameHeight));
  }
}

}  // namespace vantrel
