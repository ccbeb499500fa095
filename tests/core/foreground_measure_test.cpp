#include "core/foreground_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/core_fixture.h"
#include "core/intensity_pipeline.h"

namespace vantrel::testing {
namespace {

class ForegroundTest : public CoreTest {
 protected:
  // Measures a stretched frame given as a plane, as FinishFrame would.
  void Measure(const FramePlane& frame) {
    state.StretchedPlane = frame;
    state.IntensityPlane = frame;
    MeasureForeground(state, state.IntensityPlane);
  }
};

struct ThresholdCase {
  std::int16_t background, value;
  bool foreground;
  friend void PrintTo(const ThresholdCase& c, std::ostream* out) {
    *out << "background " << c.background << ", value " << c.value;
  }
};

class ThresholdTest : public ForegroundTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(ThresholdTest, ForegroundNeedsADifferenceAbove74) {
  const ThresholdCase c = GetParam();
  state.BackgroundPlane.fill(c.background);
  FramePlane frame;
  frame.fill(c.background);
  frame[PictureIndex(50, 60)] = c.value;
  Measure(frame);
  if (c.foreground) {
    EXPECT_EQ(state.Centroid.load(), (FramePoint{50, 60}));
    EXPECT_EQ(state.ObjectRadius, 0);
  } else {
    EXPECT_EQ(state.Centroid.load(), (FramePoint{0, 0}));
    EXPECT_EQ(state.ObjectRadius, 0);
    EXPECT_EQ(state.ObjectDensity, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThresholdTest,
                         ::testing::Values(ThresholdCase{100, 174, false},
                                           ThresholdCase{100, 175, true},
                                           ThresholdCase{100, 26, false},
                                           ThresholdCase{100, 25, true}));

TEST_F(ForegroundTest, EmptyForegroundResetsTheMeasurementAndStillAveragesTheBackground) {
  state.Centroid = FramePoint{5, 6};
  state.ObjectRadius = 7;
  state.ObjectDensity = 8.0;
  state.BackgroundPlane.fill(3);
  FramePlane frame;
  frame.fill(4);
  Measure(frame);
  EXPECT_EQ(state.Centroid.load(), (FramePoint{0, 0}));
  EXPECT_EQ(state.ObjectRadius, 0);
  EXPECT_EQ(state.ObjectDensity, 0.0);
  EXPECT_EQ(state.BackgroundPlane[0], 3);  // (3 + 4) >> 1
  EXPECT_EQ(state.IntensityPlane, frame);
}

TEST_F(ForegroundTest, SinglePixelHasRadiusZeroAndInfiniteDensity) {
  FramePlane frame{};
  frame[PictureIndex(FrameWidth - 1, 0)] = 300;
  Measure(frame);
  EXPECT_EQ(state.Centroid.load(), (FramePoint{FrameWidth - 1, 0}));
  EXPECT_EQ(state.ObjectRadius, 0);
  EXPECT_TRUE(std::isinf(state.ObjectDensity.load()));
  EXPECT_GT(state.ObjectDensity.load(), 0.0);
  EXPECT_EQ(state.DistanceHistogram[0], 1);
}

struct HalfCase {
  bool alongRow;          // the two pixels side by side, else one above the other
  std::int32_t first;     // column, or row, of the first pixel; the second is the next
  std::int32_t expected;  // the centroid's column, or row
};

// Two equal pixels put the centre halfway between them: the even neighbour wins, along a row
// (the even column) and along a column, where the even height above the bottom row wins: with
// the even frame heights of the builds, the odd row.
TEST_F(ForegroundTest, CentroidHalvesGoToTheEvenNeighbour) {
  static_assert(FrameHeight % 2 == 0, "the rows below are the even heights of an even frame");
  const HalfCase cases[] = {{true, 10, 10}, {true, 11, 12}, {false, 10, 11}, {false, 11, 11}};
  const std::int32_t fixedColumn = 30, fixedRow = 40;
  for (const auto c : cases) {
    StartAfresh();
    FramePlane frame{};
    for (std::int32_t k = 0; k < 2; ++k) {
      const std::int32_t column = c.alongRow ? c.first + k : fixedColumn;
      const std::int32_t row = c.alongRow ? fixedRow : c.first + k;
      frame[PictureIndex(column, row)] = 200;
    }
    Measure(frame);
    const FramePoint expected =
        c.alongRow ? FramePoint{c.expected, fixedRow} : FramePoint{fixedColumn, c.expected};
    EXPECT_EQ(state.Centroid.load(), expected) << (c.alongRow ? "columns " : "rows ") << c.first;
  }
}

// A blob whose pixels are known: radius and density follow from the histogram. Measured twice:
// the histogram describes the last frame only.
TEST_F(ForegroundTest, MeasuresABlobsCentreRadiusAndDensity) {
  FramePlane frame{};
  const std::int32_t cx = FrameWidth / 2, cy = FrameHeight / 2;
  std::int32_t pixels = 0;
  for (std::int32_t y = cy - 10; y <= cy + 10; ++y)
    for (std::int32_t x = cx - 10; x <= cx + 10; ++x) {
      frame[PictureIndex(x, y)] = 400;
      ++pixels;
    }
  for (int round = 0; round < 2; ++round) {  // the blob stays foreground (400 over 200)
    Measure(frame);
    EXPECT_EQ(state.Centroid.load(), (FramePoint{cx, cy})) << round;
    // Pixels within Manhattan distance d of the centre of a 21 x 21 square: 2d^2 + 2d + 1 for
    // d <= 10. 40 % of 441 is 176: d = 9 gives 181, d = 8 gives 145.
    EXPECT_EQ(state.ObjectRadius, 9) << round;
    EXPECT_DOUBLE_EQ(state.ObjectDensity, 400.0 * pixels / 81.0) << round;
    std::int32_t histogramTotal = 0;
    for (auto count : state.DistanceHistogram) histogramTotal += count;
    EXPECT_EQ(histogramTotal, pixels) << round;
  }
}

struct PercentileCase {
  std::int32_t count;
  std::vector<std::pair<std::int32_t, std::int16_t>> bins;
  std::int32_t expected;
};

TEST_F(ForegroundTest, PercentileRadiusScansTheBinsUpToFrameWidth) {
  const PercentileCase cases[] = {
      {0, {}, 1},                        // nothing counted
      {1, {{5, 1}}, 0},                  // target 0: the first bin
      {2, {{3, 1}, {9, 1}}, 3},          // target 1
      {4, {{3, 1}, {4, 1}, {9, 2}}, 4},  // target 2
      {5, {{3, 1}, {4, 1}, {9, 3}}, 4},  // target 2
      {100, {{4, 40}, {7, 60}}, 4},      // exactly 40 % within the first bin
      {10, {{FrameWidth, 4}}, FrameWidth},
      {10, {{FrameWidth + 1, 10}}, 1},  // beyond the scanned bins
  };
  for (const auto& c : cases) {
    state.DistanceHistogram.fill(0);
    for (auto [bin, count] : c.bins) state.DistanceHistogram[bin] = count;
    EXPECT_EQ(PercentileRadius(state, c.count, RadiusPercent), c.expected) << "count " << c.count;
  }
}

TEST_F(ForegroundTest, StopMeasuringForgetsTheObjectAndEndsTheMeasuring) {
  state.Centroid = FramePoint{5, 6};
  state.ObjectRadius = 7;
  state.MeasuringForeground = true;
  StopMeasuring(state);
  EXPECT_EQ(state.Centroid.load(), (FramePoint{0, 0}));
  EXPECT_EQ(state.ObjectRadius, 0);
  EXPECT_FALSE(state.MeasuringForeground);
}

TEST_F(ForegroundTest, ZeroIntensityForegroundCountsButIsNotInTheHistogram) {
  state.BackgroundPlane.fill(200);
  FramePlane frame;
  frame.fill(200);
  frame[PictureIndex(40, 40)] = 0;  // foreground of intensity 0
  Measure(frame);
  EXPECT_EQ(state.Centroid.load(), (FramePoint{0, 0}));
  EXPECT_EQ(state.ObjectRadius, 0);
  EXPECT_EQ(state.ObjectDensity, 0.0);  // nothing found: no intensity to spread over a radius

  // One bright pixel and four dark ones: N = 5, target 2, but only one pixel in the histogram.
  StartAfresh();
  state.BackgroundPlane.fill(200);
  frame.fill(200);
  frame[PictureIndex(60, 50)] = 500;
  for (std::int32_t x = 0; x < 4; ++x) frame[PictureIndex(x, 0)] = 0;
  Measure(frame);
  EXPECT_EQ(state.Centroid.load(), (FramePoint{60, 50}));
  EXPECT_EQ(state.ObjectRadius, 1);  // the running count never reaches 2
  EXPECT_DOUBLE_EQ(state.ObjectDensity, 500.0);
}

TEST_F(ForegroundTest, AStillObjectFadesIntoTheBackgroundAfterThreeFrames) {
  state.BackgroundPlane.fill(100);
  FramePlane frame;
  frame.fill(100);
  for (std::int32_t x = 20; x < 30; ++x) frame[PictureIndex(x, 20)] = 400;
  const bool expectedForeground[] = {true, true, true, false, false};
  for (bool expected : expectedForeground) {
    Measure(frame);
    EXPECT_EQ(state.Centroid.load() != (FramePoint{0, 0}), expected);
    EXPECT_EQ(state.IntensityPlane, frame);
  }
}

TEST_F(ForegroundTest, AveragePlanesRoundsDownAndMayWorkInPlace) {
  FramePlane a{}, b{};
  a[0] = 3, b[0] = 4;
  a[1] = 0, b[1] = 511;
  a[2] = 511, b[2] = 511;
  a[3] = -3, b[3] = 0;  // planes that are not intensities round down too
  AveragePlanes(a, b, a);
  EXPECT_EQ(a[0], 3);
  EXPECT_EQ(a[1], 255);
  EXPECT_EQ(a[2], 511);
  EXPECT_EQ(a[3], -2);
}

// With 32-bit sums a bright foreground over the whole frame would overflow.
TEST_F(ForegroundTest, WholeFrameAtFullIntensityIsMeasuredAtTheCentre) {
  FramePlane frame;
  frame.fill(511);
  Measure(frame);
  const FramePoint centre = state.Centroid.load();
  // Mean column (FrameWidth - 1) / 2 and mean height above the bottom row (FrameHeight - 1) / 2,
  // both x.5.
  const auto half = [](std::int32_t n) { return (n / 2) % 2 == 0 ? n / 2 : n / 2 - 1; };
  EXPECT_EQ(centre.X, half(FrameWidth));
  EXPECT_EQ(centre.Y, FrameHeight - 1 - half(FrameHeight));
  EXPECT_GT(state.ObjectRadius, 0);
  EXPECT_EQ(state.BackgroundPlane[0], 255);
}

// Measuring StretchedPlane itself: its background pixels are zeroed before the background
// moves towards it, and it stays zeroed.
TEST_F(ForegroundTest, MeasuringTheStretchedPlaneItselfMovesTheBackgroundTowardsItsForeground) {
  state.BackgroundPlane.fill(100);
  state.StretchedPlane.fill(100);
  state.StretchedPlane[PictureIndex(10, 20)] = 400;
  MeasureForeground(state, state.StretchedPlane);
  EXPECT_EQ(state.Centroid.load(), (FramePoint{10, 20}));
  EXPECT_EQ(state.BackgroundPlane[PictureIndex(10, 20)], 250);  // (100 + 400) >> 1
  EXPECT_EQ(state.BackgroundPlane[PictureIndex(11, 20)], 50);   // (100 + 0) >> 1
  EXPECT_EQ(state.StretchedPlane[PictureIndex(11, 20)], 0);
  EXPECT_EQ(state.StretchedPlane[PictureIndex(10, 20)], 400);
}

// IntensityPlane is measured in one pass, StretchedPlane itself step by step; both measure the
// same: a textured frame over another texture, with a bright patch off the middle.
TEST_F(ForegroundTest, OnePassAndStepByStepMeasurementsAgree) {
  auto frame = std::make_unique<FramePlane>();
  auto background = std::make_unique<FramePlane>();
  FillTexture(*frame);
  for (std::int32_t r = 0; r < FrameHeight; ++r)
    for (std::int32_t c = 0; c < FrameWidth; ++c)
      (*background)[r * FrameWidth + c] = TextureValue(c + 5, r + 9);
  for (std::int32_t y = 10; y < 40; ++y)
    for (std::int32_t x = 20; x < 60; ++x) (*frame)[PictureIndex(x, y)] = 511;

  state.BackgroundPlane = *background;
  state.StretchedPlane = *frame;
  state.IntensityPlane = *frame;
  MeasureForeground(state, state.IntensityPlane);
  const FramePoint centre = state.Centroid.load();
  const std::int32_t radius = state.ObjectRadius.load();
  const double density = state.ObjectDensity.load();
  const auto histogram = state.DistanceHistogram;

  StartAfresh();
  state.BackgroundPlane = *background;
  state.StretchedPlane = *frame;
  MeasureForeground(state, state.StretchedPlane);
  EXPECT_EQ(state.Centroid.load(), centre);
  EXPECT_EQ(state.ObjectRadius.load(), radius);
  EXPECT_EQ(state.ObjectDensity.load(), density);
  EXPECT_EQ(state.DistanceHistogram, histogram);
  EXPECT_NE(centre, (FramePoint{0, 0}));
}

}  // namespace
}  // namespace vantrel::testing
