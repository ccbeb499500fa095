/*
 * Checks that RunFrameCycle leaves the same state and picture as StoreFrame, PrepareFrame,
 * FinishFrame and LoadFrame called in that order. SetUpState builds the same starting state for
 * both ways, Run sends a frame through one of them twice and copies the outcome into a
 * CycleResult, and ExpectSameResult compares the two copies, with the stepwise one as the
 * reference. A second test makes sure that a measuring cycle moves the centroid away from its
 * starting value.
 */
#include "core/frame_cycle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/core_fixture.h"
#include "core/foreground_measure.h"
#include "core/intensity_pipeline.h"

namespace vantrel::testing {
namespace {

// A camera-like frame: gradients, a bright disc whose place depends on `seed`, and noise.
std::vector<std::uint8_t> SceneFrame(std::uint32_t seed) {
  std::vector<std::uint8_t> frame(FrameBytes);
  // The noise depends on `seed` alone and the unsigned arithmetic wraps, so a seed gives the same
  // bytes at each call. The "background" case relies on this: its SceneFrame(7) must repeat what
  // SetUpState stored.
  std::uint32_t state = 2654435761u * (seed + 1);
  // Seed 1 puts the disc at 3/10 of the width and 4/10 of the height, seed 7 at 3/10 and 6/10, so
  // the object frame has its disc elsewhere than the background.
  const std::int32_t discX = FrameWidth * static_cast<std::int32_t>(2 + seed % 6) / 10;
  const std::int32_t discY = FrameHeight * static_cast<std::int32_t>(3 + seed % 4) / 10;
  const std::int32_t radius = FrameWidth / 8;
  for (std::int32_t y = 0; y < FrameHeight; ++y) {
    for (std::int32_t x = 0; x < FrameWidth; ++x) {
      const std::int32_t dx = x - discX, dy = y - discY;
      const std::int32_t disc = dx * dx + dy * dy < radius * radius ? 90 : 0;
      for (std::int32_t channel = 0; channel < 3; ++channel) {
        state = state * 1664525u + 1013904223u;
        // The top four bits give 0..15, so the noise is -8..7. The terms add up to at most 30 + 99
        // + 39 + 90 + 7 = 265, which would wrap to 9 in a byte without the clamp.
        const std::int32_t value = 30 + 100 * x / FrameWidth + 40 * y / FrameHeight + disc +
                                   static_cast<std::int32_t>(state >> 28) - 8;
        frame[3 * (y * FrameWidth + x) + channel] =
            static_cast<std::uint8_t>(value < 0     ? 0
                                      : value > 255 ? 255
                                                    : value);
      }
    }
  }
  return frame;
}

// Everything a frame's cycle may change in `state`, and the picture it delivers.
struct CycleResult {
  // Copies the buffers, because Run destroys its state when it returns. The picture is not taken
  // from the state; Run fills it in afterwards.
  explicit CycleResult(const FrameState& state)
      : frameBuffer(std::make_unique<RgbFrame>(state.FrameBuffer)),
        intensity(std::make_unique<FramePlane>(state.IntensityPlane)),
        stretched(std::make_unique<FramePlane>(state.StretchedPlane)),
        background(std::make_unique<FramePlane>(state.BackgroundPlane)),
        histogram(state.DistanceHistogram),
        centroid(state.Centroid.load()),
        radius(state.ObjectRadius.load()),
        density(state.ObjectDensity.load()) {}

  std::unique_ptr<RgbFrame> frameBuffer;
  std::unique_ptr<FramePlane> intensity;
  std::unique_ptr<FramePlane> stretched;
  std::unique_ptr<FramePlane> background;
  std::array<std::int16_t, DistanceBins> histogram;
  FramePoint centroid;
  std::int32_t radius;
  double density;
  std::vector<std::uint8_t> picture;
};

void ExpectSameResult(const CycleResult& steps, const CycleResult& cycle,
                      const std::string& where) {
  // The buffers are compared inside EXPECT_TRUE, so a mismatch reports the buffer's name and not a
  // dump of its elements.
  EXPECT_TRUE(*cycle.frameBuffer == *steps.frameBuffer) << where << ": FrameBuffer";
  EXPECT_TRUE(*cycle.intensity == *steps.intensity) << where << ": IntensityPlane";
  EXPECT_TRUE(*cycle.stretched == *steps.stretched) << where << ": StretchedPlane";
  EXPECT_TRUE(*cycle.background == *steps.background) << where << ": BackgroundPlane";
  EXPECT_EQ(cycle.histogram, steps.histogram) << where << ": DistanceHistogram";
  EXPECT_EQ(cycle.centroid.X, steps.centroid.X) << where;
  EXPECT_EQ(cycle.centroid.Y, steps.centroid.Y) << where;
  EXPECT_EQ(cycle.radius, steps.radius) << where;
  // Exact equality without a tolerance: both ways must arrive at the same double.
  EXPECT_EQ(cycle.density, steps.density) << where;
  EXPECT_TRUE(cycle.picture == steps.picture) << where << ": picture";
}

struct MeasuringCase {
  const char* name;
  bool measuring;
};

struct FrameCase {
  const char* name;
  std::vector<std::uint8_t> frame;
};

class FrameCycleTest : public CoreTest {
 protected:
  // The state before a frame: a measured background, and the last frame's planes and picture.
  static void SetUpState(FrameState& fresh, const MeasuringCase& measuring) {
    StoreFrame(fresh, SceneFrame(7).data());
    PrepareFrame(fresh);
    // Copied before the next PrepareFrame, which overwrites StretchedPlane with scene 3.
    fresh.BackgroundPlane = fresh.StretchedPlane;
    StoreFrame(fresh, SceneFrame(3).data());
    PrepareFrame(fresh);
    FinishFrame(fresh);
    // Set after FinishFrame, so these values stand whatever it did. They are nonzero and the same
    // for both ways, so a field that only one way writes shows as a difference.
    fresh.Centroid = FramePoint{5, 6};
    fresh.ObjectRadius = 9;
    fresh.DistanceHistogram.fill(4);
    fresh.MeasuringForeground = measuring.measuring;
  }

  // Two frames one after the other on a fresh state, so that what the first leaves behind
  // counts too.
  static CycleResult Run(const MeasuringCase& measuring, const std::vector<std::uint8_t>& frame,
                         bool stepByStep) {
    const auto owned = std::make_unique<FrameState>();
    FrameState& fresh = *owned;
    SetUpState(fresh, measuring);
    // A nonzero filler, so that bytes which only one way leaves unwritten differ even where the
    // picture is black.
    std::vector<std::uint8_t> picture(FrameBytes, 0x5A);
    for (const auto* captured : {&frame, &frame}) {
      if (stepByStep) {
        StoreFrame(fresh, captured->data());
        PrepareFrame(fresh);
        FinishFrame(fresh);
        LoadFrame(fresh, picture.data());
      } else {
        RunFrameCycle(fresh, captured->data(), picture.data());
      }
    }
    CycleResult result(fresh);
    result.picture = picture;
    return result;
  }
};

// Measuring or not, on frames with an object, without one (the background itself) and without
// contrast.
TEST_F(FrameCycleTest, LeavesEveryBufferAsTheFourStepsDo) {
  const MeasuringCase measuringCases[] = {
      {"not measuring", false},
      {"measuring", true},
  };
  // The flat frame has intensity 20 + 30 = 50 in every pixel, which leaves no range to stretch.
  const FrameCase frameCases[] = {
      {"object", SceneFrame(1)},
      {"background", SceneFrame(7)},
      {"flat", UniformFrame(10, 20, 30)},
  };
  for (const auto& measuring : measuringCases) {
    for (const auto& [frameName, frame] : frameCases) {
      const std::string where = std::string(measuring.name) + ", " + frameName + " frame";
      const CycleResult steps = Run(measuring, frame, true);
      const CycleResult cycle = Run(measuring, frame, false);
      ExpectSameResult(steps, cycle, where);
    }
  }
}

// The measurement does see the object: the comparison above is not one of empty results.
TEST_F(FrameCycleTest, MeasuresTheObjectOfTheFrame) {
  const CycleResult result = Run({"measuring", true}, SceneFrame(1), false);
  EXPECT_GT(result.radius, 0);
  // SetUpState stored column 5, so another value can only come from the cycle.
  EXPECT_NE(result.centroid.X, 5);
}

}  // namespace
}  // namespace vantrel::testing
