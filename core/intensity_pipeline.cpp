/*
 * Turns a frame's bytes into a contrast-stretched plane and back into grey bytes, leaving most
 * per-pixel work to the table from Kernels(). PrepareFrame reads the FrameBuffer that StoreFrame
 * fills and writes both planes. FinishFrame then renders into that same buffer, so LoadFrame
 * returns whichever picture was written last.
 */
#include "core/intensity_pipeline.h"

#include <algorithm>
#include <cstring>

#include "core/foreground_measure.h"
#include "core/pixel_kernels.h"

namespace vantrel {

void StoreFrame(FrameState& state, const std::uint8_t* source) {
  std::memcpy(state.FrameBuffer.data(), source, FrameBytes);
}

void LoadFrame(const FrameState& state, std::uint8_t* dest) {
  std::memcpy(dest, state.FrameBuffer.data(), FrameBytes);
}

void RgbToIntensity(const std::uint8_t* source, FramePlane& plane) {
  std::int16_t low = 0;
  std::int16_t high = 0;
  kernels::Kernels().IntensityRange(source, FramePixels, plane.data(), low, high);
}

void StretchContrast(FramePlane& plane) {
  // Since min never exceeds max, "lower than min, else higher than max" finds the same pair as
  // two independent scans.
  std::int16_t low = plane[0];
  std::int16_t high = plane[0];
  for (std::int32_t i = 1; i < FramePixels; ++i) {
    low = std::min(low, plane[i]);
    high = std::max(high, plane[i]);
  }
  // Equal bounds would make the stretch divide by zero, so a flat plane never reaches the kernel.
  if (low == high) {
    plane.fill(0);
    return;
  }
  kernels::Kernels().Stretch(plane.data(), FramePixels, low, high, plane.data(), nullptr);
}

void StretchedIntensity(FrameState& state, const std::uint8_t* rgb) {
  // Intensity and its range in one pass, then the stretch writes both planes at once.
  const kernels::KernelTable& k = kernels::Kernels();
  std::int16_t low = 0;
  std::int16_t high = 0;
  k.IntensityRange(rgb, FramePixels, state.IntensityPlane.data(), low, high);
  if (low == high) {
    state.IntensityPlane.fill(0);
    state.StretchedPlane.fill(0);
  } else {
    // Stretching in place is allowed by the kernel's contract; both planes end up with equal
    // values.
    k.Stretch(state.IntensityPlane.data(), FramePixels, low, high, state.IntensityPlane.data(),
              state.StretchedPlane.data());
  }
}

void PrepareFrame(FrameState& state) { StretchedIntensity(state, state.FrameBuffer.data()); }

void IntensityToRgb(const FramePlane& plane, std::uint8_t* dest) {
  // The top stretched value, 511, halves to 255, so a stretched plane just fits a byte.
  kernels::Kernels().Grey(plane.data(), FramePixels, dest, nullptr);
}

void FinishFrame(FrameState& state) {
  // Rendering follows the measurement, so the picture shows IntensityPlane as the measurement
  // leaves it.
  if (state.MeasuringForeground) MeasureForeground(state, state.IntensityPlane);
  IntensityToRgb(state.IntensityPlane, state.FrameBuffer.data());
}

}  // namespace vantrel
