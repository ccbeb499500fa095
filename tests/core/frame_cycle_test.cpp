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
  std::uint32_t state = 2654435761u * (seed + 1);
  const std::int32_t discX = FrameWidth * static_cast<std::int32_t>(2 + seed % 6) / 10;
  const std::int32_t discY = FrameHeight * static_cast<std::int32_t>(3 + seed % 4) / 10;
  const std::int32_t radius = FrameWidth / 8;
  for (std::int32_t y = 0; y < FrameHeight; ++y) {
    for (std::int32_t x = 0; x < FrameWidth; ++x) {
      const std::int32_t dx = x - discX, dy = y - discY;
      const std::int32_t disc = dx * dx + dy * dy < radius * radius ? 90 : 0;
      for (std::int32_t channel = 0; channel < 3; ++channel) {
        state = state * 1664525u + 1013904223u;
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

// Everything a frame's cycle may change, and the picture it delivers.
struct CycleResult {
  std::unique_ptr<RgbFrame> frameBuffer = std::make_unique<RgbFrame>(FrameBuffer);
  std::unique_ptr<FramePlane> intensity = std::make_unique<FramePlane>(IntensityPlane);
  std::unique_ptr<FramePlane> stretched = std::make_unique<FramePlane>(StretchedPlane);
  std::unique_ptr<FramePlane> background = std::make_unique<FramePlane>(BackgroundPlane);
  std::array<std::int16_t, DistanceBins> histogram = DistanceHistogram;
  FramePoint centroid = Centroid.load();
  std::int32_t radius = ObjectRadius.load();
  double density = ObjectDensity.load();
  std::vector<std::uint8_t> picture;
};

void ExpectSameResult(const CycleResult& steps, const CycleResult& cycle,
                      const std::string& where) {
  EXPECT_TRUE(*cycle.frameBuffer == *steps.frameBuffer) << where << ": FrameBuffer";
  EXPECT_TRUE(*cycle.intensity == *steps.intensity) << where << ": IntensityPlane";
  EXPECT_TRUE(*cycle.stretched == *steps.stretched) << where << ": StretchedPlane";
  EXPECT_TRUE(*cycle.background == *steps.background) << where << ": BackgroundPlane";
  EXPECT_EQ(cycle.histogram, steps.histogram) << where << ": DistanceHistogram";
  EXPECT_EQ(cycle.centroid.X, steps.centroid.X) << where;
  EXPECT_EQ(cycle.centroid.Y, steps.centroid.Y) << where;
  EXPECT_EQ(cycle.radius, steps.radius) << where;
  EXPECT_EQ(cycle.density, steps.density) << where;
  EXPECT_TRUE(cycle.picture == steps.picture) << where << ": picture";
}

// The captured frame as a hook found it in FrameBuffer.
std::vector<std::uint8_t> SeenFrameBuffer;
void LookAtFrameBuffer(FramePlane& plane) {
  SeenFrameBuffer.assign(FrameBuffer.begin(), FrameBuffer.end());
  plane[FramePixels / 2] = 123;
}

struct HookCase {
  const char* name;
  PlaneHook pre;
  PlaneHook post;
};

struct FrameCase {
  const char* name;
  std::vector<std::uint8_t> frame;
};

class FrameCycleTest : public CoreTest {
 protected:
  // The state before a frame: a measured background, and the last frame's planes and picture.
  void SetUpState(const HookCase& hooks) {
    ResetProcessingState();
    StoreFrame(SceneFrame(7).data());
    PrepareFrame();
    BackgroundPlane = StretchedPlane;
    StoreFrame(SceneFrame(3).data());
    PrepareFrame();
    FinishFrame();
    Centroid = FramePoint{5, 6};
    ObjectRadius = 9;
    DistanceHistogram.fill(4);
    PreProcessHook = hooks.pre;
    PostProcessHook = hooks.post;
    SeenFrameBuffer.clear();
  }

  // Two frames one after the other, so that what the first leaves behind counts too.
  CycleResult Run(const HookCase& hooks, const std::vector<std::uint8_t>& frame, bool stepByStep,
                  std::vector<std::uint8_t>& seen) {
    SetUpState(hooks);
    std::vector<std::uint8_t> picture(FrameBytes, 0x5A);
    for (const auto* captured : {&frame, &frame}) {
      if (stepByStep) {
        StoreFrame(captured->data());
        PrepareFrame();
        FinishFrame();
        LoadFrame(picture.data());
      } else {
        RunFrameCycle(captured->data(), picture.data());
      }
    }
    seen = SeenFrameBuffer;
    CycleResult result;
    result.picture = picture;
    return result;
  }
};

// Every combination of hooks the cycle treats apart, on frames with an object, without one (the
// background itself) and without contrast.
TEST_F(FrameCycleTest, LeavesEveryBufferAsTheFourStepsDo) {
  const HookCase hookCases[] = {
      {"no hooks", nullptr, nullptr},
      {"measuring", nullptr, MeasureForeground},
      {"another post-processing hook", nullptr, LookAtFrameBuffer},
      {"a pre-processing hook and measuring", LookAtFrameBuffer, MeasureForeground},
  };
  const FrameCase frameCases[] = {
      {"object", SceneFrame(1)},
      {"background", SceneFrame(7)},
      {"flat", UniformFrame(10, 20, 30)},
  };
  for (const auto& hooks : hookCases) {
    for (const auto& [frameName, frame] : frameCases) {
      const std::string where = std::string(hooks.name) + ", " + frameName + " frame";
      std::vector<std::uint8_t> seenBySteps, seenByCycle;
      const CycleResult steps = Run(hooks, frame, true, seenBySteps);
      const CycleResult cycle = Run(hooks, frame, false, seenByCycle);
      ExpectSameResult(steps, cycle, where);
      // A hook that looks finds the captured frame in FrameBuffer, as in the steps.
      EXPECT_TRUE(seenByCycle == seenBySteps) << where;
      if (hooks.post == LookAtFrameBuffer || hooks.pre == LookAtFrameBuffer) {
        EXPECT_TRUE(seenByCycle == frame) << where;
      }
    }
  }
}

// The measurement does see the object: the comparison above is not one of empty results.
TEST_F(FrameCycleTest, MeasuresTheObjectOfTheFrame) {
  std::vector<std::uint8_t> seen;
  Run({"measuring", nullptr, MeasureForeground}, SceneFrame(1), false, seen);
  EXPECT_GT(ObjectRadius.load(), 0);
  EXPECT_NE(Centroid.load().X, 5);
}

}  // namespace
}  // namespace vantrel::testing
