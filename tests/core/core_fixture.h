// Shared fixture for tests of the frame core: every test works on a fresh state, as a new core
// allocates it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/frame_geometry.h"
#include "core/frame_state.h"

namespace vantrel::testing {

class CoreTest : public ::testing::Test {
 protected:
  // A new state in place of the test's, as a new core would start with (`state` refers to it).
  void StartAfresh() {
    std::destroy_at(fresh_.get());
    std::construct_at(fresh_.get());
  }

  std::unique_ptr<FrameState> fresh_ = std::make_unique<FrameState>();
  FrameState& state = *fresh_;
};

// Plane index of a picture position (column from the left, row from the top).
inline std::int32_t PictureIndex(std::int32_t x, std::int32_t y) { return y * FrameWidth + x; }

// A frame whose every pixel has the given blue, green and red.
inline std::vector<std::uint8_t> UniformFrame(std::uint8_t blue, std::uint8_t green,
                                              std::uint8_t red) {
  std::vector<std::uint8_t> frame(FrameBytes);
  for (std::int32_t i = 0; i < FramePixels; ++i) {
    frame[3 * i] = blue;
    frame[3 * i + 1] = green;
    frame[3 * i + 2] = red;
  }
  return frame;
}

// Deterministic texture: values in 0..510 that differ between any two nearby windows.
inline std::int16_t TextureValue(std::int32_t column, std::int32_t row) {
  std::uint32_t h =
      static_cast<std::uint32_t>(column) * 73856093u ^ static_cast<std::uint32_t>(row) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<std::int16_t>(h % 511u);
}

inline void FillTexture(FramePlane& plane) {
  for (std::int32_t r = 0; r < FrameHeight; ++r)
    for (std::int32_t c = 0; c < FrameWidth; ++c) plane[r * FrameWidth + c] = TextureValue(c, r);
}

}  // namespace vantrel::testing
