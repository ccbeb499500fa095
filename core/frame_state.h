// The data one frame's work runs on: the captured frame, the planes, the template, the
// background and the measurement.
//
// A FrameState is plain data and knows nothing of threads; the functions of the pipeline, the
// search and the measurement take the one they work on. Its owner allocates it once: a FrameCore
// for the live frames, which lets one piece of work at a time at it, and each tracking worker one
// of its own for its passes. The measurement's values are atomics, so that they can also be read
// while a frame is in work.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/frame_geometry.h"

namespace vantrel {

inline constexpr std::int32_t DistanceBins = FrameWidth + FrameHeight + 1;

struct FrameState {
  alignas(64) RgbFrame FrameBuffer{};
  alignas(64) FramePlane IntensityPlane{};
  alignas(64) FramePlane StretchedPlane{};

  alignas(64) FramePlane TemplatePlane{};
  std::int32_t TemplateWidth = 0;
  std::int32_t TemplateHeight = 0;

  // Whether FinishFrame measures the foreground against BackgroundPlane (MeasureForeground).
  bool MeasuringForeground = false;

  alignas(64) FramePlane BackgroundPlane{};
  std::array<std::int16_t, DistanceBins> DistanceHistogram{};
  // Marks of the foreground pixels of one measurement (kernels::KernelTable::ForegroundPass): one
  // bit per pixel, rows of whole 16-bit elements.
  std::array<std::uint16_t, (FrameWidth + 15) / 16 * FrameHeight> Marks{};
  std::atomic<FramePoint> Centroid{FramePoint{0, 0}};
  std::atomic<std::int32_t> ObjectRadius{0};
  std::atomic<double> ObjectDensity{0.0};
};

static_assert(std::atomic<FramePoint>::is_always_lock_free, "Centroid must be one lock-free word");

}  // namespace vantrel
