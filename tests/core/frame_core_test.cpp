#include "core/frame_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "core/core_fixture.h"
#include "core/foreground_measure.h"
#include "core/frame_cycle.h"
#include "core/intensity_pipeline.h"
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
  ASSERT_GT(busy.Measurement().radius, 0);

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

// A tracked frame handed to the core becomes its last frame and is measured exactly as the same
// frame live would be, while the core measures; a stopped worker's frame changes nothing.
TEST(FrameCoreTest, ATrackedFrameIsTakenAsALiveFrameUnlessTheWorkerStopped) {
  const auto background = SquareFrame(-100, -100);
  const auto frame = SquareFrame(FrameWidth / 2 - 20, FrameHeight / 2 - 20);
  const auto tracked = std::make_unique<FrameState>();
  StoreFrame(*tracked, frame.data());
  PrepareFrame(*tracked);
  struct Case {
    const char* name;
    bool measuring;
    bool stopped;
  };
  const Case cases[] = {
      {"measuring", true, false}, {"not measuring", false, false}, {"stopped", true, true}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> picture(FrameBytes);
    FrameCore live, fed;
    for (FrameCore* core : {&live, &fed}) {
      core->HandleLiveFrame(background.data(), picture.data());
      core->TakeBackground();
      if (!c.measuring) core->PauseMeasuring();
    }
    live.HandleLiveFrame(frame.data(), picture.data());
    FramePlane backgroundBefore;
    FramePlane intensityBefore;
    {
      FrameCore::Hold held(fed);
      backgroundBefore = held->BackgroundPlane;
      intensityBefore = held->IntensityPlane;
    }
    const std::atomic<bool> stopped{c.stopped};
    EXPECT_EQ(fed.TakeTrackedFrame(tracked->StretchedPlane, stopped), !c.stopped) << c.name;
    FrameCore::Hold took(fed);
    if (c.stopped) {
      EXPECT_TRUE(took->IntensityPlane == intensityBefore) << c.name;
      EXPECT_TRUE(took->BackgroundPlane == backgroundBefore) << c.name;
      EXPECT_EQ(fed.Measurement().radius, 0) << c.name;
      continue;
    }
    FrameCore::Hold saw(live);
    EXPECT_TRUE(took->IntensityPlane == saw->IntensityPlane) << c.name;
    EXPECT_TRUE(took->StretchedPlane == saw->StretchedPlane) << c.name;
    EXPECT_TRUE(took->BackgroundPlane == saw->BackgroundPlane) << c.name;
    EXPECT_EQ(fed.Measurement().centroid, live.Measurement().centroid) << c.name;
    EXPECT_EQ(fed.Measurement().radius, live.Measurement().radius) << c.name;
    EXPECT_EQ(fed.Measurement().density, live.Measurement().density) << c.name;
    EXPECT_EQ(fed.Measurement().radius > 0, c.measuring) << c.name;
  }
}

}  // namespace
}  // namespace vantrel::testing
