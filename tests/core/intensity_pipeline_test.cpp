/*
 * Tests the path of a frame from captured bytes to picture: first RgbToIntensity, StretchContrast
 * and IntensityToRgb alone, then StoreFrame, PrepareFrame, FinishFrame and LoadFrame, which work
 * in that order on the fixture's `state`. The expected values follow from three rules: intensity
 * is green plus red (0..510), the stretch maps the plane's own range onto 0..511 with halves
 * rounded to even, and a picture byte is half the stretched value. A plane without contrast turns
 * to zeros.
 */
#include "core/intensity_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "core/core_fixture.h"

namespace vantrel::testing {
namespace {

using IntensityPipelineTest = CoreTest;

TEST_F(IntensityPipelineTest, IntensityIsGreenPlusRedAndIgnoresBlue) {
  auto frame = UniformFrame(255, 0, 0);
  // 200 + 255 = 455 does not fit in a byte, so the sum must be formed and stored in a wider type.
  // The blue of 255 that UniformFrame left in this pixel must add nothing.
  frame[3 * 5 + 1] = 200;  // green
  frame[3 * 5 + 2] = 255;  // red
  frame[3 * 6] = 17;       // blue only
  RgbToIntensity(frame.data(), state.IntensityPlane);
  EXPECT_EQ(state.IntensityPlane[5], 455);
  EXPECT_EQ(state.IntensityPlane[6], 0);
  EXPECT_EQ(state.IntensityPlane[0], 0);
}

struct StretchCase {
  std::int16_t low, high, probe, expected;
  // GoogleTest finds this by argument-dependent lookup and prints a failing case in readable form
  // instead of as raw bytes.
  friend void PrintTo(const StretchCase& c, std::ostream* out) {
    *out << c.low << ".." << c.high << ": " << c.probe << " -> " << c.expected;
  }
};

// CoreTest already brings the GoogleTest base class, so only the parameter interface is added
// here, not TestWithParam, which would bring a second one.
class StretchTableTest : public CoreTest, public ::testing::WithParamInterface<StretchCase> {};

// The plane holds low, high and the probe value; element 0 is stretched like every other.
TEST_P(StretchTableTest, MapsThroughHalfEvenTable) {
  const StretchCase c = GetParam();
  // The fill makes `low` the minimum and the last element the maximum. This holds only while the
  // probe lies within low..high; one outside would change the range and with it the expected
  // results. For 8, 16 and 11 the stretch gives (11 - 8) * 511 / 8 = 191.625, so 192.
  state.IntensityPlane.fill(c.low);
  state.IntensityPlane[FramePixels - 1] = c.high;
  state.IntensityPlane[1234] = c.probe;
  state.IntensityPlane[0] = c.probe;
  StretchContrast(state.IntensityPlane);
  EXPECT_EQ(state.IntensityPlane[1234], c.expected);
  EXPECT_EQ(state.IntensityPlane[0], c.expected);
  EXPECT_EQ(state.IntensityPlane[1], 0);
  EXPECT_EQ(state.IntensityPlane[FramePixels - 1], 511);
}

// The first two cases belong together: 36.5 going down to 36 rules out rounding halves up, and
// 109.5 going up to 110 rules out rounding them down.
INSTANTIATE_TEST_SUITE_P(Cases, StretchTableTest,
                         ::testing::Values(StretchCase{0, 14, 1, 36},      // 36.5 -> 36
                                           StretchCase{0, 14, 3, 110},     // 109.5 -> 110
                                           StretchCase{0, 2, 1, 256},      // 255.5 -> 256
                                           StretchCase{10, 20, 20, 511},   // brightest
                                           StretchCase{10, 20, 10, 0},     // darkest
                                           StretchCase{0, 4, 2, 256},      // 255.5 -> 256
                                           StretchCase{0, 4, 1, 128},      // 127.75 -> 128
                                           StretchCase{8, 16, 11, 192}));  // 191.625 -> 192

struct ExtremesCase {
  std::int32_t darkest, brightest;  // plane indices of the only darkest and brightest values
};

// The range is taken over every element: the first, the second and the last included.
TEST_F(IntensityPipelineTest, StretchFindsTheRangeWhereverItsEndsLie) {
  const ExtremesCase cases[] = {
      {0, 1}, {1, 0}, {FramePixels - 1, 1}, {1, FramePixels - 1}, {FramePixels - 1, 0}};
  for (const auto [darkest, brightest] : cases) {
    // The round before stretched the plane in place, so it is filled again. The value 100 lies
    // midway between the ends: (100 - 50) * 511 / 100 = 255.5, a tie that goes to the even 256.
    state.IntensityPlane.fill(100);
    state.IntensityPlane[darkest] = 50;
    state.IntensityPlane[brightest] = 150;
    StretchContrast(state.IntensityPlane);
    EXPECT_EQ(state.IntensityPlane[darkest], 0) << darkest << ", " << brightest;
    EXPECT_EQ(state.IntensityPlane[brightest], 511) << darkest << ", " << brightest;
    EXPECT_EQ(state.IntensityPlane[1234], 256) << darkest << ", " << brightest;  // 255.5
  }
}

TEST_F(IntensityPipelineTest, TwoIntensitiesBecomeBlackAndWhiteIncludingBottomLeft) {
  auto frame = UniformFrame(0, 30, 10);                                     // intensity 40
  for (std::int32_t i = 0; i < FramePixels; i += 2) frame[3 * i + 1] = 90;  // intensity 100
  StoreFrame(state, frame.data());
  PrepareFrame(state);
  FinishFrame(state);
  std::vector<std::uint8_t> picture(FrameBytes);
  LoadFrame(state, picture.data());
  // Intensity 100 stretches to 511 and 40 to 0, and halving gives 255 and 0. Even pixels were made
  // the brighter ones, so parity decides the expected byte.
  for (std::int32_t i : {0, 1, 2, FramePixels - 1}) {
    const std::uint8_t expected = i % 2 == 0 ? 255 : 0;
    EXPECT_EQ(picture[3 * i], expected) << i;
    EXPECT_EQ(picture[3 * i + 1], expected) << i;
    EXPECT_EQ(picture[3 * i + 2], expected) << i;
  }
}

bool AllZero(const FramePlane& plane) {
  return std::all_of(plane.begin(), plane.end(), [](std::int16_t v) { return v == 0; });
}

// Each flat frame follows a textured one, so values left over in either plane would show.
TEST_F(IntensityPipelineTest, FramesWithoutContrastBecomeAllBlack) {
  std::vector<std::uint8_t> textured(FrameBytes);
  for (std::int32_t i = 0; i < FrameBytes; ++i)
    textured[i] = static_cast<std::uint8_t>(i * 7 % 253);
  // The first frame has intensity 70 + 80 = 150 and the last one 510, yet both must turn as black
  // as the pure blue and black ones: without a range, brightness does not count.
  for (const auto& frame : {UniformFrame(0, 70, 80), UniformFrame(255, 0, 0), UniformFrame(0, 0, 0),
                            UniformFrame(255, 255, 255)}) {
    StoreFrame(state, textured.data());
    PrepareFrame(state);
    // Ends the test if the textured frame left a plane empty, since the zero checks below would
    // then prove nothing.
    ASSERT_FALSE(AllZero(state.IntensityPlane));
    ASSERT_FALSE(AllZero(state.StretchedPlane));
    StoreFrame(state, frame.data());
    PrepareFrame(state);
    EXPECT_TRUE(AllZero(state.IntensityPlane));
    EXPECT_TRUE(AllZero(state.StretchedPlane));
    FinishFrame(state);
    // Filled with 99, so a byte that LoadFrame does not write fails the check for zeros.
    std::vector<std::uint8_t> picture(FrameBytes, 99);
    LoadFrame(state, picture.data());
    EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

TEST_F(IntensityPipelineTest, StretchingAPlaneWithoutContrastZeroesIt) {
  // With high equal to low the factor 511 / (high - low) would divide by zero, so a plane without
  // contrast is a case of its own. Its result is zero for negative values and for 511 alike.
  for (const std::int16_t value : {std::int16_t{300}, std::int16_t{-5}, std::int16_t{511}}) {
    state.IntensityPlane.fill(value);
    StretchContrast(state.IntensityPlane);
    EXPECT_TRUE(AllZero(state.IntensityPlane)) << value;
  }
}

TEST_F(IntensityPipelineTest, RendersHalfTheIntensityInEveryChannel) {
  state.IntensityPlane.fill(0);
  state.IntensityPlane[0] = 511;
  // Half is rounded down: 511 and 510 both give 255, 1 gives 0, and 300 gives 150.
  state.IntensityPlane[1] = 510;
  state.IntensityPlane[2] = 1;
  state.IntensityPlane[3] = 300;
  std::vector<std::uint8_t> picture(FrameBytes);
  IntensityToRgb(state.IntensityPlane, picture.data());
  const std::uint8_t expected[] = {255, 255, 0, 150};
  for (int i = 0; i < 4; ++i)
    for (int channel = 0; channel < 3; ++channel)
      EXPECT_EQ(picture[3 * i + channel], expected[i]) << i << "/" << channel;
}

TEST_F(IntensityPipelineTest, StoreThenLoadReturnsTheCapturedBytes) {
  std::vector<std::uint8_t> frame(FrameBytes);
  // The bytes count up from 7 and wrap from 255 to 0. Neighbours differ, so swapped channels would
  // show.
  std::iota(frame.begin(), frame.end(), std::uint8_t{7});
  StoreFrame(state, frame.data());
  std::vector<std::uint8_t> back(FrameBytes);
  LoadFrame(state, back.data());
  EXPECT_EQ(back, frame);
}

TEST_F(IntensityPipelineTest, WithoutHooksTheRenderingIsTheStretchedPlane) {
  std::vector<std::uint8_t> frame(FrameBytes);
  for (std::int32_t i = 0; i < FrameBytes; ++i) frame[i] = static_cast<std::uint8_t>(i * 31 % 251);
  StoreFrame(state, frame.data());
  PrepareFrame(state);
  // PrepareFrame leaves the stretched values in both planes; FinishFrame then has the same values
  // in either one to render from.
  EXPECT_EQ(state.StretchedPlane, state.IntensityPlane);
  FinishFrame(state);
  std::vector<std::uint8_t> expected(FrameBytes);
  IntensityToRgb(state.StretchedPlane, expected.data());
  std::vector<std::uint8_t> picture(FrameBytes);
  LoadFrame(state, picture.data());
  EXPECT_EQ(picture, expected);
}

// FinishFrame measures the foreground only while the state's flag says so: the measurement finds
// the bright block against a dark background and moves the background; either way the picture is
// the grey of the stretched plane.
TEST_F(IntensityPipelineTest, FinishFrameMeasuresOnlyWhenTheFlagIsSet) {
  for (const bool measuring : {false, true}) {
    // Both rounds share one state, so what a measurement writes is reset first; otherwise the
    // checks below could see values from before this round.
    state.BackgroundPlane.fill(0);
    state.Centroid = FramePoint{0, 0};
    state.ObjectRadius = 0;
    state.MeasuringForeground = measuring;
    auto frame = UniformFrame(0, 0, 0);
    for (std::int32_t y = 20; y < 40; ++y) {
      // Green 255 alone gives intensity 255 in a block of 20 by 20 pixels and 0 around it, which
      // the stretch turns into 511 and 0. Against a background of zeros only the block differs.
      for (std::int32_t x = 30; x < 50; ++x) frame[3 * PictureIndex(x, y) + 1] = 255;
    }
    StoreFrame(state, frame.data());
    PrepareFrame(state);
    FinishFrame(state);
    // A nonzero element converts to true, so one changed element is enough.
    const bool backgroundMoved = std::any_of(state.BackgroundPlane.begin(),
                                             state.BackgroundPlane.end(), [](auto v) { return v; });
    EXPECT_EQ(backgroundMoved, measuring) << "measuring " << measuring;
    EXPECT_EQ(state.ObjectRadius.load() > 0, measuring) << "measuring " << measuring;
    std::vector<std::uint8_t> expected(FrameBytes);
    IntensityToRgb(state.StretchedPlane, expected.data());
    // Reads FrameBuffer directly: after FinishFrame it holds the rendered picture in place of the
    // captured bytes, in the byte order that IntensityToRgb writes.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), state.FrameBuffer.begin()))
        << "measuring " << measuring;
  }
}

}  // namespace
}  // namespace vantrel::testing
