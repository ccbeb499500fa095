#include "core/track_loss.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/core_fixture.h"
#include "core/template_search.h"

namespace vantrel::testing {
namespace {

constexpr std::int32_t X = 100, Row = 150, Side = 20;  // the reference block's place and size
constexpr std::int32_t SearchRadius = 10;

class TrackLossTest : public CoreTest {
 protected:
  // Takes the reference at (X, Row) and judges a search around it over the plane as it is now.
  LossFigures JudgeSearch(TrackLoss& loss, std::int32_t x = X, std::int32_t row = Row) {
    SearchSpread spread;
    std::int32_t outX = 0, outRow = 0;
    const std::int32_t score = FindTemplate(x, row, SearchRadius, outX, outRow, &spread);
    return loss.Judge(score, outX, outRow, spread);
  }
  TrackLoss TakenAt(std::int32_t width = Side, std::int32_t height = Side) {
    EXPECT_TRUE(ExtractTemplate(X, Row, width, height));
    TrackLoss loss;
    loss.TakeReference();
    return loss;
  }
};

// The first search is made with the reference: its mean score per pixel is the contrast.
TEST_F(TrackLossTest, APatchFoundUnchangedIsHeld) {
  FillTexture(IntensityPlane);
  TrackLoss loss = TakenAt();
  SearchSpread spread;
  std::int32_t outX = 0, outRow = 0;
  const std::int32_t score = FindTemplate(X, Row, SearchRadius, outX, outRow, &spread);
  ASSERT_EQ(score, 0);
  const LossFigures figures = loss.Judge(score, outX, outRow, spread);
  EXPECT_FALSE(figures.lost);
  EXPECT_EQ(figures.change, 0.0);
  EXPECT_DOUBLE_EQ(figures.contrast,
                   static_cast<double>(spread.scoreSum) / spread.positions / (Side * Side));
  EXPECT_GT(figures.contrast, 100.0);
}

// The patch is painted over with another texture; the template, taken afresh each pass,
// would match it perfectly, but the reference does not.
TEST_F(TrackLossTest, APatchCoveredByAnotherIsLostAlthoughTheNewTemplateMatches) {
  FillTexture(IntensityPlane);
  TrackLoss loss = TakenAt();
  ASSERT_FALSE(JudgeSearch(loss).lost);
  for (std::int32_t r = Row - Side - 15; r < Row + 15; ++r)
    for (std::int32_t c = X - 15; c < X + Side + 15; ++c)
      IntensityPlane[r * FrameWidth + c] = TextureValue(c + 5000, r);
  ASSERT_TRUE(ExtractTemplate(X, Row, Side, Side));  // what the worker does after each pass
  const LossFigures figures = JudgeSearch(loss);
  EXPECT_TRUE(figures.lost);
  EXPECT_GT(figures.change, loss.Threshold() * figures.contrast);
}

// Nothing to tell the patch from its neighbourhood: lost whatever the threshold.
TEST_F(TrackLossTest, APatchThatDoesNotStandOutIsLost) {
  IntensityPlane.fill(300);
  TrackLoss loss = TakenAt();
  loss.SetThreshold(1e9);
  const LossFigures figures = JudgeSearch(loss);
  EXPECT_EQ(figures.contrast, 0.0);
  EXPECT_TRUE(figures.lost);
}

TEST_F(TrackLossTest, NoMatchIsLost) {
  FillTexture(IntensityPlane);
  TrackLoss loss = TakenAt();
  const LossFigures nothingSearched = JudgeSearch(loss, -100);
  EXPECT_TRUE(nothingSearched.lost);
  EXPECT_EQ(nothingSearched.contrast, 0.0);                     // not measured yet
  EXPECT_TRUE(loss.Judge(0, X, Row, SearchSpread{0, 0}).lost);  // no position, whatever the score
  EXPECT_TRUE(loss.Judge(NoMatchScore, X, Row, SearchSpread{5, 1}).lost);
  // Lost even at the reference's own place (the top edge a search reports is Row - 1).
  EXPECT_TRUE(loss.Judge(NoMatchScore, X, Row - 1, SearchSpread{1000000, 1}).lost);
  TrackLoss unset;
  EXPECT_TRUE(unset.Judge(0, X, Row, SearchSpread{5, 1}).lost);  // no reference taken
}

// The threshold scales the contrast: a change just below it is held, at it lost.
TEST_F(TrackLossTest, TheThresholdIsAFractionOfTheContrast) {
  FillTexture(IntensityPlane);
  TrackLoss loss = TakenAt();
  ASSERT_FALSE(JudgeSearch(loss).lost);
  // Every reference pixel is off by 40 at the place found (the search finds it there anyway).
  for (std::int32_t r = Row - Side; r < Row; ++r)
    for (std::int32_t c = X; c < X + Side; ++c) IntensityPlane[r * FrameWidth + c] += 40;
  ASSERT_TRUE(ExtractTemplate(X, Row, Side, Side));
  const LossFigures at = JudgeSearch(loss);
  ASSERT_EQ(at.change, 40.0);
  loss.SetThreshold(40.0 / at.contrast * 1.001);
  EXPECT_FALSE(JudgeSearch(loss).lost);
  loss.SetThreshold(40.0 / at.contrast * 0.999);
  EXPECT_TRUE(JudgeSearch(loss).lost);
}

// An acquisition's template is one pixel narrower and lower than the rectangle's later ones;
// the reference is compared from the top edge the search reports, so an unchanged patch stays
// unchanged.
TEST_F(TrackLossTest, ALargerLaterTemplateIsComparedFromTheSameTopEdge) {
  FillTexture(IntensityPlane);
  TrackLoss loss = TakenAt(Side, Side);
  ASSERT_FALSE(JudgeSearch(loss).lost);
  ASSERT_TRUE(ExtractTemplate(X, Row, Side + 1, Side + 1));
  const LossFigures figures = JudgeSearch(loss);
  EXPECT_EQ(figures.change, 0.0);
  EXPECT_FALSE(figures.lost);
}

// Measured on the first search only: a uniform patch stays lost when texture appears around it.
TEST_F(TrackLossTest, TheContrastIsMeasuredOnTheFirstSearchOnly) {
  IntensityPlane.fill(300);
  TrackLoss loss = TakenAt();
  ASSERT_EQ(JudgeSearch(loss).contrast, 0.0);
  FillTexture(IntensityPlane);
  const LossFigures later = JudgeSearch(loss);
  EXPECT_EQ(later.contrast, 0.0);
  EXPECT_TRUE(later.lost);
}

// A window found partly outside the frame is compared on its pixels inside the frame only. A
// uniform reference of 20 x 12 with a contrast of 10 per pixel; in the window found, the line of
// pixels at the frame's edge differs by 50, so the change is 50 over the number of lines (columns
// or rows) of the window inside the frame.
struct EdgeCase {
  const char* name;
  std::int32_t outX;
  std::int32_t outRow;  // the top edge
  bool column;          // the differing line: the last column of the frame, or a row
  std::int32_t row;     // that row
  std::int32_t linesInside;
};

class WindowAtTheEdgeTest : public TrackLossTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(WindowAtTheEdgeTest, IsComparedInsideTheFrameOnly) {
  constexpr std::int32_t Width = 20, Height = 12;
  const EdgeCase& c = GetParam();
  IntensityPlane.fill(100);
  TrackLoss loss = TakenAt(Width, Height);
  const SearchSpread spread{10 * Width * Height, 1};
  ASSERT_EQ(loss.Judge(0, X, Row, spread).contrast, 10.0);
  const std::int32_t lowestRow = c.outRow - Height + 1;
  for (std::int32_t r = std::max(0, lowestRow); r <= std::min(FrameHeight - 1, c.outRow); ++r) {
    for (std::int32_t x = c.outX; x < std::min(FrameWidth, c.outX + Width); ++x) {
      if (c.column ? x == FrameWidth - 1 : r == c.row) IntensityPlane[r * FrameWidth + x] = 150;
    }
  }
  const LossFigures figures = loss.Judge(0, c.outX, c.outRow, spread);
  EXPECT_DOUBLE_EQ(figures.change, 50.0 / c.linesInside);
  EXPECT_DOUBLE_EQ(figures.contrast, 10.0);
  // Lost at half the contrast (the default threshold) and above.
  EXPECT_EQ(figures.lost, c.linesInside <= 10);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, WindowAtTheEdgeTest,
    ::testing::Values(EdgeCase{"HalfPastTheRight", FrameWidth - 10, Row, true, 0, 10},
                      EdgeCase{"QuarterPastTheRight", FrameWidth - 15, Row, true, 0, 15},
                      EdgeCase{"HalfAboveTheTop", X, FrameHeight - 1 + 6, false, FrameHeight - 1,
                               6},
                      EdgeCase{"HalfBelowTheBottom", X, 5, false, 0, 6}),
    [](const ::testing::TestParamInfo<EdgeCase>& edge) { return edge.param.name; });

}  // namespace
}  // namespace vantrel::testing
