#include "core/foreground_measure.h"

#include <array>
#include <cstdlib>
#include <limits>

#include "core/foreground_pass.h"
#include "core/pixel_kernels.h"
#include "core/rounding.h"

namespace vantrel {

static_assert(std::tuple_size_v<decltype(FrameState::Marks)> == kernels::MarkElements,
              "the state holds the marks of one measurement");

void StopMeasuring(FrameState& state) {
  state.MeasuringForeground = false;
  state.Centroid = FramePoint{0, 0};
  state.ObjectRadius = 0;
}

void AveragePlanes(const FramePlane& a, const FramePlane& b, FramePlane& dest) {
  for (std::int32_t i = 0; i < FramePixels; ++i) {
    dest[i] = static_cast<std::int16_t>((std::int32_t{a[i]} + std::int32_t{b[i]}) >> 1);
  }
}

void BuildDistanceHistogram(FrameState& state, const FramePlane& plane) {
  state.DistanceHistogram.fill(0);
  const FramePoint centre = state.Centroid.load();
  for (std::int32_t r = 0; r < FrameHeight; ++r) {
    const std::int32_t rowDistance = std::abs(centre.Y - r);
    const std::int16_t* line = &plane[r * FrameWidth];
    for (std::int32_t c = 0; c < FrameWidth; ++c) {
      if (line[c] != 0) ++state.DistanceHistogram[std::abs(centre.X - c) + rowDistance];
    }
  }
}

std::int32_t PercentileRadius(const FrameState& state, std::int32_t count, double percent) {
  if (count == 0) return 1;
  const std::int32_t target = RoundToInt32(count * percent * 0.01);
  std::int32_t running = 0;
  for (std::int32_t bin = 0; bin <= FrameWidth; ++bin) {
    running += state.DistanceHistogram[bin];
    if (running >= target) return bin;
  }
  return 1;
}

namespace {

// The weighted mean position. Its row is rounded as a height above the bottom row (exactly, from
// the same sums): a mean halfway between two rows goes to the even height, as it always has.
FramePoint CentreOf(const kernels::ForegroundTotals& sums) {
  if (sums.Sum == 0) return {0, 0};
  const double sumAsReal = static_cast<double>(sums.Sum);
  const std::int64_t sumOfHeights = (FrameHeight - 1) * sums.Sum - sums.SumY;
  return {RoundToInt32(static_cast<double>(sums.SumX) / sumAsReal),
          (FrameHeight - 1) - RoundToInt32(static_cast<double>(sumOfHeights) / sumAsReal)};
}

// The measurement when `plane` is also one that its end reads: one step after the other.
kernels::ForegroundTotals MeasureStepByStep(FrameState& state, FramePlane& plane) {
  // 64-bit sums: a large bright foreground overflows 32 bits.
  const kernels::ForegroundTotals sums =
      kernels::Kernels().ForegroundSums(plane.data(), state.BackgroundPlane.data());
  state.Centroid = CentreOf(sums);
  for (std::int32_t i = 0; i < FramePixels; ++i) {
    if (std::abs(plane[i] - state.BackgroundPlane[i]) <= ForegroundThreshold) plane[i] = 0;
  }
  if (sums.Sum != 0) BuildDistanceHistogram(state, plane);
  AveragePlanes(state.BackgroundPlane, state.StretchedPlane, state.BackgroundPlane);
  plane = state.StretchedPlane;
  return sums;
}

// The radius within which RadiusPercent of the foreground lies, and the density, from the sums
// and the histogram of a measurement.
void SetObjectSize(FrameState& state, const kernels::ForegroundTotals& sums) {
  if (sums.Sum != 0) {
    const std::int32_t radius =
        PercentileRadius(state, static_cast<std::int32_t>(sums.Count), RadiusPercent);
    state.ObjectRadius = radius;
    state.ObjectDensity =
        radius == 0 ? std::numeric_limits<double>::infinity()
                    : static_cast<double>(sums.Sum) / (static_cast<double>(radius) * radius);
  } else {
    state.ObjectRadius = 0;
    state.ObjectDensity = 0.0;
  }
}

}  // namespace

// One pass for the sums, the marks of the pixels the steps would leave in the plane, the
// background's move and the plane's reset to StretchedPlane; the histogram, which needs the
// centre, then reads only the marks.
kernels::ForegroundTotals PassForegroundRows(FrameState& state, FramePlane& plane,
                                             std::int32_t firstRow, std::int32_t rows) {
  return kernels::Kernels().ForegroundPass(plane.data(), state.BackgroundPlane.data(),
                                           state.StretchedPlane.data(), state.Marks.data(),
                                           firstRow, rows);
}

void EndForegroundMeasurement(FrameState& state, const kernels::ForegroundTotals& sums) {
  const FramePoint centre = CentreOf(sums);
  state.Centroid = centre;
  if (sums.Sum != 0) {
    state.DistanceHistogram.fill(0);
    kernels::Kernels().CountDistances(state.Marks.data(), centre.X, centre.Y,
                                      state.DistanceHistogram.data());
  }
  SetObjectSize(state, sums);
}

void MeasureForeground(FrameState& state, FramePlane& plane) {
  if (&plane == &state.BackgroundPlane || &plane == &state.StretchedPlane) {
    SetObjectSize(state, MeasureStepByStep(state, plane));
  } else {
    EndForegroundMeasurement(state, PassForegroundRows(state, plane, 0, FrameHeight));
  }
}

}  // namespace vantrel
