#include "core/template_search.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <utility>

#include "core/core_fixture.h"

namespace vantrel::testing {
namespace {

using TemplateSearchTest = CoreTest;

struct ExtractCase {
  const char* name;
  friend void PrintTo(const ExtractCase& c, std::ostream* out) { *out << c.name; }
  std::int32_t x, top, width, height;
  bool accepted;
};

class ExtractBoundsTest : public CoreTest, public ::testing::WithParamInterface<ExtractCase> {};

// The block covers rows top .. top + height - 1, whatever template was held before.
TEST_P(ExtractBoundsTest, AcceptsExactlyTheBlocksInsideThePlane) {
  const ExtractCase c = GetParam();
  FillTexture(state.IntensityPlane);
  ASSERT_TRUE(ExtractTemplate(state, 3, 40, 5, 7));  // a held template of another size
  const FramePlane before = state.TemplatePlane;
  EXPECT_EQ(ExtractTemplate(state, c.x, c.top, c.width, c.height), c.accepted);
  if (c.accepted) {
    EXPECT_EQ(state.TemplateWidth, c.width);
    EXPECT_EQ(state.TemplateHeight, c.height);
  } else {
    EXPECT_EQ(state.TemplateWidth, 5);
    EXPECT_EQ(state.TemplateHeight, 7);
    EXPECT_EQ(state.TemplatePlane, before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractBoundsTest,
    ::testing::Values(ExtractCase{"RightEdge", FrameWidth - 20, 50, 20, 10, true},
                      ExtractCase{"PastRightEdge", FrameWidth - 19, 50, 20, 10, false},
                      ExtractCase{"LeftOfFrame", -1, 50, 20, 10, false},
                      ExtractCase{"TouchesTop", 0, 0, 20, 10, true},
                      ExtractCase{"PastTop", 0, -1, 20, 10, false},
                      ExtractCase{"TouchesBottom", 0, FrameHeight - 10, 20, 10, true},
                      ExtractCase{"PastBottom", 0, FrameHeight - 9, 20, 10, false},
                      ExtractCase{"WholeFrame", 0, 0, FrameWidth, FrameHeight, true},
                      ExtractCase{"ZeroWidth", 5, 50, 0, 10, false},
                      ExtractCase{"ZeroHeight", 5, 50, 10, 0, false},
                      ExtractCase{"NegativeHeight", 5, 50, 10, -4, false},
                      ExtractCase{"HugeWidth", 5, 50, 2147483647, 10, false},
                      ExtractCase{"HugeRow", 5, 2147483647, 10, 10, false},
                      ExtractCase{"LowestRow", 5, -2147483647, 10, 10, false}),
    [](const auto& test) { return std::string(test.param.name); });

// Also the first extraction of the process copies the block from its top row down, so a
// selection's template sits where the tracking worker expects it.
TEST_F(TemplateSearchTest, FirstAndLaterExtractionsCopyTheBlockFromItsTopRow) {
  FillTexture(state.IntensityPlane);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(ExtractTemplate(state, 30, 100, 12, 9));
    for (std::int32_t i = 0; i < 9; ++i)
      for (std::int32_t j = 0; j < 12; ++j)
        ASSERT_EQ(state.TemplatePlane[i * FrameWidth + j],
                  state.IntensityPlane[(100 + i) * FrameWidth + 30 + j])
            << "round " << round << " row " << i << " column " << j;
  }
}

// The tracking's template lies one row below its rectangle, and its search is centred one row
// above it: a still object is found two rows below the centre, where the rectangle's template
// was taken, and gives the rectangle back.
TEST_F(TemplateSearchTest, AStillObjectGivesItsRectangleBack) {
  FillTexture(state.IntensityPlane);
  const std::int32_t left = 60, top = 70, width = 15, height = 12;
  ASSERT_TRUE(ExtractTemplate(state, left, TemplateTopOf(top), width, height));
  for (std::int32_t j = 0; j < width; ++j)
    ASSERT_EQ(state.TemplatePlane[j], state.IntensityPlane[(top + 1) * FrameWidth + left + j]);
  std::int32_t outX = -1, outTop = -1;
  ASSERT_EQ(FindTemplate(state, left, SearchCentreTopOf(top), 10, outX, outTop), 0);
  EXPECT_EQ(outTop, SearchCentreTopOf(top) + 2);
  EXPECT_EQ(outX, left);
  EXPECT_EQ(RectangleTopOf(outTop), top);
}

TEST_F(TemplateSearchTest, DistanceIsTheSumOfAbsoluteDifferences) {
  state.IntensityPlane.fill(10);
  ASSERT_TRUE(ExtractTemplate(state, 0, 0, 2, 2));  // rows 0..1, columns 0..1: all 10
  state.TemplatePlane[0] = 4;                       // differs by 6
  state.TemplatePlane[FrameWidth + 1] = 13;         // differs by 3
  EXPECT_EQ(TemplateDistance(state, 0, 0), 9);
  state.IntensityPlane[5 * FrameWidth + 7] = 0;  // window at (7, 5): its template-row-0 column 0
  EXPECT_EQ(TemplateDistance(state, 7, 5), 4 + 3);
}

struct FindCase {
  const char* name;
  friend void PrintTo(const FindCase& c, std::ostream* out) { *out << c.name; }
  std::int32_t x, top, width, height;  // where the block is taken
};

class FindOwnPositionTest : public CoreTest, public ::testing::WithParamInterface<FindCase> {};

// A block taken from a textured plane is found again at score 0 where it was taken, also at the
// right edge and at the top of the picture, and when the window has a single column or row.
TEST_P(FindOwnPositionTest, FindsTheBlockWhereItWasTaken) {
  const FindCase c = GetParam();
  FillTexture(state.IntensityPlane);
  ASSERT_TRUE(ExtractTemplate(state, c.x, c.top, c.width, c.height));
  std::int32_t outX = -1, outTop = -1;
  EXPECT_EQ(FindTemplate(state, c.x, c.top - 2, 10, outX, outTop), 0);
  EXPECT_EQ(outX, c.x);
  EXPECT_EQ(outTop, c.top);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindOwnPositionTest,
    ::testing::Values(FindCase{"Middle", FrameWidth / 2 - 10, FrameHeight / 2, 20, 20},
                      FindCase{"RightEdge", FrameWidth - 20, FrameHeight / 2, 20, 20},
                      FindCase{"Top", 40, 0, 20, 20},
                      FindCase{"BottomLeft", 0, FrameHeight - 20, 20, 20},
                      FindCase{"TopRightCorner", FrameWidth - 60, 0, 60, 60},
                      FindCase{"WholeWidth", 0, FrameHeight / 2, FrameWidth, 8},
                      FindCase{"WholeHeight", 40, 0, 8, FrameHeight}),
    [](const auto& test) { return std::string(test.param.name); });

// Writes the template into the plane as the window with left column x and top row `top`.
void CopyTemplateTo(FrameState& state, std::int32_t x, std::int32_t top) {
  for (std::int32_t i = 0; i < state.TemplateHeight; ++i)
    for (std::int32_t j = 0; j < state.TemplateWidth; ++j)
      state.IntensityPlane[(top + i) * FrameWidth + x + j] =
          state.TemplatePlane[i * FrameWidth + j];
}

TEST_F(TemplateSearchTest, EqualScoresGoToTheLowestRowThenTheLeftmostColumn) {
  state.IntensityPlane.fill(0);
  ASSERT_TRUE(ExtractTemplate(state, 100, 100, 10, 10));  // all zero: matches every window
  std::int32_t outX = 0, outTop = 0;
  // Window: columns 90..110, top rows 90..110.
  EXPECT_EQ(FindTemplate(state, 100, 100, 10, outX, outTop), 0);
  EXPECT_EQ(outX, 90);
  EXPECT_EQ(outTop, 110);

  // Two exact copies: the one on the lower row wins even though it lies further right.
  FillTexture(state.IntensityPlane);
  ASSERT_TRUE(ExtractTemplate(state, 100, 100, 10, 10));
  CopyTemplateTo(state, 105, 105);
  CopyTemplateTo(state, 95, 102);
  EXPECT_EQ(FindTemplate(state, 100, 100, 10, outX, outTop), 0);
  EXPECT_EQ(outX, 105);
  EXPECT_EQ(outTop, 105);

  // Two copies on one row: the leftmost wins.
  FillTexture(state.IntensityPlane);
  ASSERT_TRUE(ExtractTemplate(state, 100, 100, 10, 10));
  CopyTemplateTo(state, 105, 105);
  CopyTemplateTo(state, 92, 105);
  EXPECT_EQ(FindTemplate(state, 100, 100, 10, outX, outTop), 0);
  EXPECT_EQ(outX, 92);
  EXPECT_EQ(outTop, 105);
}

// Without a match the window at the middle column whose bottom row lies just above the middle
// row is reported.
TEST_F(TemplateSearchTest, NoMatchOrEmptyWindowReportsThePictureCentre) {
  std::int32_t outX = 0, outTop = 0;

  // A template that differs from every window by a million or more.
  state.IntensityPlane.fill(511);
  ASSERT_TRUE(ExtractTemplate(state, 0, 0, 100, 100));
  state.IntensityPlane.fill(0);
  EXPECT_EQ(FindTemplate(state, 50, 100, 10, outX, outTop), NoMatchScore);
  EXPECT_EQ(outX, FrameWidth / 2);
  EXPECT_EQ(outTop + 100 - 1, FrameHeight - FrameHeight / 2 - 1);

  // A search window entirely left of the frame.
  ASSERT_TRUE(ExtractTemplate(state, 0, 30, 20, 20));
  SearchSpread spread{123, 4};
  EXPECT_EQ(FindTemplate(state, -40, 100, 10, outX, outTop, &spread), NoMatchScore);
  EXPECT_EQ(spread.positions, 0);
  EXPECT_EQ(spread.scoreSum, 0);
  EXPECT_EQ(outX, FrameWidth / 2);
  EXPECT_EQ(outTop + 20 - 1, FrameHeight - FrameHeight / 2 - 1);
}

struct CapCase {
  const char* name;
  friend void PrintTo(const CapCase& c, std::ostream* out) { *out << c.name; }
  std::int32_t best;  // the score of the best window
  bool found;
};

class SearchCapTest : public CoreTest, public ::testing::WithParamInterface<CapCase> {};

// A zero template of 37 x 27 pixels over a plane of 2000s, with one window of 1001s whose last
// pixel makes up the difference to the wanted score: that window is the best by far, and it
// counts exactly when its score is below a million.
TEST_P(SearchCapTest, OnlyScoresBelowAMillionCount) {
  const CapCase c = GetParam();
  const std::int32_t width = 37, height = 27, patchColumn = 95, patchTop = 80;
  state.IntensityPlane.fill(0);
  ASSERT_TRUE(ExtractTemplate(state, 100, 110, width, height));
  state.IntensityPlane.fill(2000);
  for (std::int32_t i = 0; i < height; ++i)
    for (std::int32_t j = 0; j < width; ++j)
      state.IntensityPlane[(patchTop + i) * FrameWidth + patchColumn + j] = 1001;
  state.IntensityPlane[(patchTop + height - 1) * FrameWidth + patchColumn + width - 1] =
      static_cast<std::int16_t>(1001 + c.best - 999999);
  ASSERT_EQ(TemplateDistance(state, patchColumn, patchTop), c.best);

  std::int32_t outX = 0, outTop = 0;
  EXPECT_EQ(FindTemplate(state, 100, 83, 10, outX, outTop), c.best);
  if (c.found) {
    EXPECT_EQ(outX, patchColumn);
    EXPECT_EQ(outTop, patchTop);
  } else {
    EXPECT_EQ(outX, FrameWidth / 2);
    EXPECT_EQ(outTop + height - 1, FrameHeight - FrameHeight / 2 - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchCapTest,
                         ::testing::Values(CapCase{"JustBelowTheCap", 999999, true},
                                           CapCase{"AtTheCap", 1000000, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(TemplateSearchTest, SearchWindowIsClippedToThePlane) {
  state.IntensityPlane.fill(0);
  ASSERT_TRUE(ExtractTemplate(state, 0, 0, 20, 20));
  std::int32_t outX = 0, outTop = 0;
  // Around the top-right corner every window matches; the first one inside the plane wins: the
  // lowest row, from the left.
  EXPECT_EQ(FindTemplate(state, FrameWidth - 15, -6, 10, outX, outTop), 0);
  EXPECT_EQ(outX, FrameWidth - 25);
  EXPECT_EQ(outTop, -6 + 10);
}

// A wide search is scored a band of rows at a time (here 45 rows, from the lowest row 200 up);
// it finds what a scan of every position with TemplateDistance finds: among equal copies of the
// block, the leftmost on the first row scanned of the second band.
TEST_F(TemplateSearchTest, WideSearchFindsWhatAScanOfEveryPositionFinds) {
  FillTexture(state.IntensityPlane);
  ASSERT_TRUE(ExtractTemplate(state, 100, 110, 12, 10));  // rows 110..119
  const std::pair<std::int32_t, std::int32_t> copies[] = {{180, 155}, {40, 155}, {15, 154}};
  for (auto [column, top] : copies) CopyTemplateTo(state, column, top);
  const std::int32_t radius = 90, x = 100, top = 110;

  std::int32_t expected = NoMatchScore, expectedX = -1, expectedTop = -1;
  SearchSpread expectedSpread;
  for (std::int32_t r = std::min(FrameHeight - 10, top + radius); r >= std::max(0, top - radius);
       --r)
    for (std::int32_t c = std::max(0, x - radius); c <= std::min(FrameWidth - 12, x + radius);
         ++c) {
      const std::int32_t distance = TemplateDistance(state, c, r);
      expectedSpread.scoreSum += distance;
      ++expectedSpread.positions;
      if (distance < expected) expected = distance, expectedX = c, expectedTop = r;
    }
  ASSERT_EQ(expectedX, 40);  // the copies in play
  ASSERT_EQ(expectedTop, 155);

  std::int32_t outX = 0, outTop = 0;
  SearchSpread spread;
  EXPECT_EQ(FindTemplate(state, x, top, radius, outX, outTop, &spread), expected);
  EXPECT_EQ(outX, expectedX);
  EXPECT_EQ(outTop, expectedTop);
  EXPECT_EQ(spread.scoreSum, expectedSpread.scoreSum);
  EXPECT_EQ(spread.positions, expectedSpread.positions);
}

}  // namespace
}  // namespace vantrel::testing
