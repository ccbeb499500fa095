#include "core/frame_core.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/core_fixture.h"
#include "core/foreground_measure.h"
#include "core/frame_cycle.h"
#include "core/template_search.h"

namespace vantrel::testing {
namespace {

// A frame with a bright square on a textured ground, the square's corner at (x, y).
std::vector<std::uint8_t> SquareFrame(std::int32_t x, std::int32_t y) {
  std::vector<std::uint8_t> frame(FrameBytes);
  for (std::int32_t row = 0; row < FrameHeight; ++row)
    for (std::int32_t column = 0; column < FrameWidth; ++column) {
      const bool inside = column >= x && column < x + 40 && row >= y && row < y + 40;
      frame[3 * static_cast<std::size_t>(PictureIndex(column, row)) + 1] =
          static_cast<std::uint8_t>(inside ? 250 : TextureValue(column, row) % 64);
    }
  return frame;
}

// The core does to its own state what the cycle does to a bare one, and the measurement it
// reports is the state's.
TEST(FrameCoreTest, ALiveFrameIsTheCycleOverTheCoresOwnState) {
  const auto background = SquareFrame(-100, -100);
  const auto frame = SquareFrame(FrameWidth / 2 - 20, FrameHeight / 2 - 20);
  FrameCore core;
  std::vector<std::uint8_t> picture(FrameBytes);
  core.HandleLiveFrame(background.data(), picture.data());
  core.TakeBackground();
  core.HandleLiveFrame(frame.data(), picture.data());

  const auto bare = std::make_unique<FrameState>();
  std::vector<std::uint8_t> expected(FrameBytes);
  RunFrameCycle(*bare, background.data(), expected.data());
  bare->BackgroundPlane = bare->IntensityPlane;
  bare->MeasuringForeground = true;
  RunFrameCycle(*bare, frame.data(), expected.data());

  EXPECT_EQ(picture, expected);
  const ObjectMeasurement measured = core.Measurement();
  EXPECT_EQ(measured.centroid, bare->Centroid.load());
  EXPECT_EQ(measured.radius, bare->ObjectRadius.load());
  EXPECT_EQ(measured.density, bare->ObjectDensity.load());
  EXPECT_GT(measured.radius, 0) << "the square is measured";
  FrameCore::Hold held(core);
  EXPECT_TRUE(held->IntensityPlane == bare->IntensityPlane);
  EXPECT_TRUE(held->BackgroundPlane == bare->BackgroundPlane);
}

// Each core has state of its own: what one handles, the other never sees.
TEST(FrameCoreTest, TwoCoresShareNothing) {
  const auto background = SquareFrame(-100, -100);
  const auto frame = SquareFrame(FrameWidth / 2 - 20, FrameHeight / 2 - 20);
  FrameCore busy, untouched;
  std::vector<std::uint8_t> picture(FrameBytes);
  busy.HandleLiveFrame(background.data(), picture.data());
  busy.TakeBackground();
  busy.HandleLiveFrame(frame.data(), picture.data());
  ASSERT_TRUE(busy.TakeTemplate(10, 50, 20, 20));
  {
    FrameCore::Hold held(busy);
    ASSERT_TRUE(held.BeginPass());
  }
  ASSERT_GT(busy.Measurement().radius, 0);

  EXPECT_FALSE(untouched.PassInWork());
  const ObjectMeasurement nothing = untouched.Measurement();
  EXPECT_EQ(nothing.centroid, (FramePoint{0, 0}));
  EXPECT_EQ(nothing.radius, 0);
  EXPECT_EQ(nothing.density, 0.0);
  FrameCore::Hold held(untouched);
  const auto zero = std::make_unique<FrameState>();
  EXPECT_TRUE(held->FrameBuffer == zero->FrameBuffer);
  EXPECT_TRUE(held->IntensityPlane == zero->IntensityPlane);
  EXPECT_TRUE(held->BackgroundPlane == zero->BackgroundPlane);
  EXPECT_EQ(held->TemplateWidth, 0);
  EXPECT_FALSE(held->MeasuringForeground);
}

// The measuring operations, one after the other from a measured object: what each leaves of
// the hook, the background and the last measurement.
TEST(FrameCoreTest, MeasuringStartsPausesAndStops) {
  const auto background = SquareFrame(-100, -100);
  const auto frame = SquareFrame(FrameWidth / 2 - 20, FrameHeight / 2 - 20);
  FrameCore core;
  std::vector<std::uint8_t> picture(FrameBytes);
  core.HandleLiveFrame(background.data(), picture.data());
  core.TakeBackground();
  core.HandleLiveFrame(frame.data(), picture.data());
  const ObjectMeasurement object = core.Measurement();
  ASSERT_GT(object.radius, 0);
  FramePlane backgroundThen;
  {
    FrameCore::Hold held(core);
    backgroundThen = held->BackgroundPlane;
  }

  struct Step {
    const char* name;
    void (FrameCore::*operation)();
    bool measuring;
    bool objectKept;  // else centroid and radius are back to zero, the density stays
  };
  const Step steps[] = {
      {"pause", &FrameCore::PauseMeasuring, false, true},
      {"start", &FrameCore::StartMeasuring, true, true},
      {"stop", &FrameCore::StopMeasuring, false, false},
  };
  for (const Step& step : steps) {
    (core.*step.operation)();
    const ObjectMeasurement now = core.Measurement();
    EXPECT_EQ(now.centroid, step.objectKept ? object.centroid : FramePoint{}) << step.name;
    EXPECT_EQ(now.radius, step.objectKept ? object.radius : 0) << step.name;
    EXPECT_EQ(now.density, object.density) << step.name;
    FrameCore::Hold held(core);
    EXPECT_EQ(held->MeasuringForeground, step.measuring) << step.name;
    EXPECT_TRUE(held->BackgroundPlane == backgroundThen) << step.name << ": background moved";
  }
}

// The template of a rectangle is ExtractTemplate's block of the last frame from the row below the
// rectangle's top; a block that does not fit leaves the template as it was.
TEST(FrameCoreTest, TakesTheTemplateOnlyWhereItFits) {
  const auto frame = SquareFrame(30, 30);
  FrameCore core;
  std::vector<std::uint8_t> picture(FrameBytes);
  core.HandleLiveFrame(frame.data(), picture.data());
  ASSERT_TRUE(core.TakeTemplate(20, 60, 30, 25));
  const auto expected = std::make_unique<FrameState>();
  {
    FrameCore::Hold held(core);
    expected->IntensityPlane = held->IntensityPlane;
  }
  ASSERT_TRUE(ExtractTemplate(*expected, 20, 61, 30, 25));
  EXPECT_FALSE(core.TakeTemplate(FrameWidth - 10, 60, 30, 25));
  EXPECT_FALSE(core.TakeTemplate(20, FrameHeight - 25, 30, 25));  // one row past the bottom
  FrameCore::Hold held(core);
  EXPECT_EQ(held->TemplateWidth, 30);
  EXPECT_EQ(held->TemplateHeight, 25);
  EXPECT_TRUE(held->TemplatePlane == expected->TemplatePlane);
}

// One tracking pass at a time: a second cannot begin until the first has ended.
TEST(FrameCoreTest, OnePassAtATime) {
  FrameCore core;
  EXPECT_FALSE(core.PassInWork());
  {
    FrameCore::Hold held(core);
    EXPECT_TRUE(held.BeginPass());
    EXPECT_FALSE(held.BeginPass());
  }
  EXPECT_TRUE(core.PassInWork());
  core.EndPass();
  EXPECT_FALSE(core.PassInWork());
  FrameCore::Hold held(core);
  EXPECT_TRUE(held.BeginPass());
}

}  // namespace
}  // namespace vantrel::testing
