#include "core/intensity_pipeline.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/processing_state.h"
#include "core/rounding.h"

namespace vantrel {

void StoreFrame(const std::uint8_t* source) {
  std::memcpy(FrameBuffer.data(), source, FrameBytes);
}

void LoadFrame(std::uint8_t* dest) { std::memcpy(dest, FrameBuffer.data(), FrameBytes); }

void RgbToIntensity(const std::uint8_t* source, TPlane& plane) {
  for (std::int32_t i = 0; i < FramePixels; ++i) {
    plane[i] = static_cast<std::int16_t>(source[3 * i + 1] + source[3 * i + 2]);
  }
}

void StretchContrast(TPlane& plane) {
  // Since min never exceeds max, "lower than min, else higher than max" finds the same pair as
  // two independent scans.
  std::int16_t low = plane[0];
  std::int16_t high = plane[0];
  for (std::int32_t i = 1; i < FramePixels; ++i) {
    low = std::min(low, plane[i]);
    high = std::max(high, plane[i]);
  }
  if (low == high) {
    plane.fill(0);
    return;
  }
  // Indexed by value - low, so any plane is safe, not only intensities of 0..511.
  std::array<std::int16_t, 65536> table;
  const std::int32_t span = high - low;
  const double scale = 511.0 / span;
  for (std::int32_t offset = 0; offset <= span; ++offset) {
    table[offset] = static_cast<std::int16_t>(RoundToInt32(offset * scale));
  }
  for (std::int32_t i = 0; i < FramePixels; ++i) {
    plane[i] = table[plane[i] - low];
  }
}

void PrepareFrame() {
  RgbToIntensity(FrameBuffer.data(), IntensityPlane);
  StretchContrast(IntensityPlane);
  StretchedPlane = IntensityPlane;
  if (TPlaneHook hook = PreProcessHook.load()) hook(IntensityPlane);
}

void IntensityToRgb(const TPlane& plane, std::uint8_t* dest) {
  for (std::int32_t i = 0; i < FramePixels; ++i) {
    const auto grey = static_cast<std::uint8_t>(plane[i] >> 1);
    dest[3 * i] = grey;
    dest[3 * i + 1] = grey;
    dest[3 * i + 2] = grey;
  }
}

void FinishFrame() {
  if (TPlaneHook hook = PostProcessHook.load()) hook(IntensityPlane);
  IntensityToRgb(IntensityPlane, FrameBuffer.data());
}

}  // namespace vantrel
