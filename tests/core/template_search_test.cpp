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
  std::int32_t x, row, width, height;
  bool accepted;
};

class ExtractBoundsTest : public CoreTest, public ::testing::WithParamInterface<ExtractCase> {};

// The block covers plane rows row - height .. row - 1, whatever template was held before.
TEST_P(ExtractBoundsTest, AcceptsExactlyTheBlocksInsideThePlane) {
  const ExtractCase c = GetParam();
  FillTexture(state.IntensityPlane);
  ASSERT_TRUE(ExtractTemplate(state, 3, 40, 5, 7));  // a held template of another size
  const FramePlane before = state.TemplatePlane;
  EXPECT_EQ(ExtractTemplate(state, c.x, c.row, c.width, c.height), c.accepted);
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
                      ExtractCase{"TouchesTop", 0, FrameHeight, 20, 10, true},
                      ExtractCase{"PastTop", 0, FrameHeight + 1, 20, 10, false},
                      ExtractCase{"TouchesBottom", 0, 10, 20, 10, true},
                      ExtractCase{"PastBottom", 0, 9, 20, 10, false},
                      ExtractCase{"WholeFrame", 0, FrameHeight, FrameWidth, FrameHeight, true},
                      ExtractCase{"ZeroWidth", 5, 50, 0, 10, false},
                      ExtractCase{"ZeroHeight", 5, 50, 10, 0, false},
                      ExtractCase{"NegativeHeight", 5, 50, 10, -4, false},
                      ExtractCase{"HugeWidth", 5, 50, 2147483647, 10, false},
                      ExtractCase{"HugeRow", 5, 2147483647, 10, 10, false},
                      ExtractCase{"LowestRow", 5, -2147483647, 10, 10, false}),
    [](const auto& test) { return std::string(test.param.name); });

// Also the first extraction of the process lies below its row, so a selection's template sits
// where the tracking worker expects it.
TEST_F(TemplateSearchTest, FirstAndLaterExtractionsCopyTheRowsBelowTheTopEdge) {
  FillTexture(state.IntensityPlane);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(ExtractTemplate(state, 30, 100, 12, 9));
    for (std::int32_t i = 0; i < 9; ++i)
      for (std::int32_t j = 0; j < 12; ++j)
        ASSERT_EQ(state.TemplatePlane[i * FrameWidth + j],
                  state.IntensityPlane[(91 + i) * FrameWidth + 30 + j])
            << "round " << round << " row " << i << " column " << j;
  }
}

TEST_F(TemplateSearchTest, DistanceIsTheSumOfAbsoluteDifferences) {
  state.IntensityPlane.fill(10);
  ASSERT_TRUE(ExtractTemplate(state, 0, 2, 2, 2));  // rows 0..1, columns 0..1: all 10
  state.TemplatePlane[0] = 4;                       // differs by 6
  state.TemplatePlane[FrameWidth + 1] = 13;         // differs by 3
  EXPECT_EQ(TemplateDistance(state, 0, 0), 9);
  state.IntensityPlane[5 * FrameWidth + 7] = 0;  // window at (7, 5): its template-row-0 column 0
  EXPECT_EQ(TemplateDistance(state, 7, 5), 4 + 3);
}

struct FindCase {
  const char* name;
  friend void PrintTo(const FindCase& c, std::ostream* out) { *out << c.name; }
  std::int32_t x, row, width, height;  // where the block is taken
};

class FindOwnPositionTest : public CoreTest, public ::testing::WithParamInterface<FindCase> {};

// A block taken from a textured plane is found again at score 0 where it was taken, also at the
// right edge and at the top of the picture, and when the window has a single column or row.
TEST_P(FindOwnPositionTest, FindsTheBlockWhereItWasTaken) {
  const FindCase c = GetParam();
  FillTexture(state.IntensityPlane);
  ASSERT_TRUE(ExtractTemplate(state, c.x, c.row, c.width, c.height));
  std::int32_t outX = -1, outRow = -1;
  EXPECT_EQ(FindTemplate(state, c.x, c.row + 1, 10, outX, outRow), 0);
  EXPECT_EQ(outX, c.x);
  EXPECT_EQ(outRow, c.row - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindOwnPositionTest,
    ::testing::Values(FindCase{"Middle", FrameWidth / 2 - 10, FrameHeight / 2, 20, 20},
                      FindCase{"RightEdge", FrameWidth - 20, FrameHeight / 2, 20, 20},
                      FindCase{"Top", 40, FrameHeight, 20, 20},
                      FindCase{"BottomLeft", 0, 20, 20, 20},
                      FindCase{"TopRightCorner", FrameWidth - 60, FrameHeight, 60, 60},
                      FindCase{"WholeWidth", 0, FrameHeight / 2, FrameWidth, 8},
                      FindCase{"WholeHeight", 40, FrameHeight, 8, FrameHeight}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(TemplateSearchTest, EqualScoresGoToTheLowestRowThenTheLeftmostColumn) {
  state.IntensityPlane.fill(0);
  ASSERT_TRUE(ExtractTemplate(state, 100, 110, 10, 10));  // all zero: matches every window
  std::int32_t outX = 0, outRow = 0;
  // Window: columns 90..110, lowest rows 91..111.
  EXPECT_EQ(FindTemplate(state, 100, 110, 10, outX, outRow), 0);
  EXPECT_EQ(outX, 90);
  EXPECT_EQ(outRow, 91 + 9);

  // Two exact copies: the one on the lower row wins even though it lies further right.
  FillTexture(state.IntensityPlane);
  ASSERT_TRUE(ExtractTemplate(state, 100, 110, 10, 10));  // rows 100..109
  for (std::int32_t i = 0; i < 10; ++i)
    for (std::int32_t j = 0; j < 10; ++j) {
      state.IntensityPlane[(95 + i) * FrameWidth + 105 + j] =
          state.TemplatePlane[i * FrameWidth + j];
      state.IntensityPlane[(98 + i) * FrameWidth + 95 + j] =
          state.TemplatePlane[i * FrameWidth + j];
    }
  EXPECT_EQ(FindTemplate(state, 100, 110, 10, outX, outRow), 0);
  EXPECT_EQ(outX, 105);
  EXPECT_EQ(outRow, 95 + 9);

  // Two copies on one row: the leftmost wins.
  FillTexture(state.IntensityPlane);
  ASSERT_TRUE(ExtractTemplate(state, 100, 110, 10, 10));
  for (std::int32_t i = 0; i < 10; ++i)
    for (std::int32_t j = 0; j < 10; ++j) {
      state.IntensityPlane[(95 + i) * FrameWidth + 105 + j] =
          state.TemplatePlane[i * FrameWidth + j];
      state.IntensityPlane[(95 + i) * FrameWidth + 92 + j] =
          state.TemplatePlane[i * FrameWidth + j];
    }
  EXPECT_EQ(FindTemplate(state, 100, 110, 10, outX, outRow), 0);
  EXPECT_EQ(outX, 92);
  EXPECT_EQ(outRow, 95 + 9);
}

TEST_F(TemplateSearchTest, NoMatchOrEmptyWindowReportsThePictureCentre) {
  std::int32_t outX = 0, outRow = 0;

  // A template that differs from every window by a million or more.
  state.IntensityPlane.fill(511);
  ASSERT_TRUE(ExtractTemplate(state, 0, 100, 100, 100));
  state.IntensityPlane.fill(0);
  EXPECT_EQ(FindTemplate(state, 50, 100, 10, outX, outRow), NoMatchScore);
  EXPECT_EQ(outX, FrameWidth / 2);
  EXPECT_EQ(outRow, FrameHeight / 2 + 100 - 1);

  // A search window entirely left of the frame.
  ASSERT_TRUE(ExtractTemplate(state, 0, 30, 20, 20));
  SearchSpread spread{123, 4};
  EXPECT_EQ(FindTemplate(state, -40, 100, 10, outX, outRow, &spread), NoMatchScore);
  EXPECT_EQ(spread.positions, 0);
  EXPECT_EQ(spread.scoreSum, 0);
  EXPECT_EQ(outX, FrameWidth / 2);
  EXPECT_EQ(outRow, FrameHeight / 2 + 20 - 1);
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
  const std::int32_t width = 37, height = 27, patchColumn = 95, patchRow = 80;
  state.IntensityPlane.fill(0);
  ASSERT_TRUE(ExtractTemplate(state, 100, 110, width, height));
  state.IntensityPlane.fill(2000);
  for (std::int32_t i = 0; i < height; ++i)
    for (std::int32_t j = 0; j < width; ++j)
      state.IntensityPlane[(patchRow + i) * FrameWidth + patchColumn + j] = 1001;
  state.IntensityPlane[(patchRow + height - 1) * FrameWidth + patchColumn + width - 1] =
      static_cast<std::int16_t>(1001 + c.best - 999999);
  ASSERT_EQ(TemplateDistance(state, patchColumn, patchRow), c.best);

  std::int32_t outX = 0, outRow = 0;
  EXPECT_EQ(FindTemplate(state, 100, 109, 10, outX, outRow), c.best);
  if (c.found) {
    EXPECT_EQ(outX, patchColumn);
    EXPECT_EQ(outRow, patchRow + height - 1);
  } else {
    EXPECT_EQ(outX, FrameWidth / 2);
    EXPECT_EQ(outRow, FrameHeight / 2 + height - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchCapTest,
                         ::testing::Values(CapCase{"JustBelowTheCap", 999999, true},
                                           CapCase{"AtTheCap", 1000000, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(TemplateSearchTest, SearchWindowIsClippedToThePlane) {
  state.IntensityPlane.fill(0);
  ASSERT_TRUE(ExtractTemplate(state, 0, 20, 20, 20));
  std::int32_t outX = 0, outRow = 0;
  // Around the top-right corner every window matches; the first one inside the plane wins.
  EXPECT_EQ(FindTemplate(state, FrameWidth - 15, FrameHeight + 5, 10, outX, outRow), 0);
  EXPECT_EQ(outX, FrameWidth - 25);
  EXPECT_EQ(outRow, FrameHeight + 5 - 20 + 1 - 10 + 19);
}

// A wide search is scored a band of rows at a time (here 45 rows from row 20); it finds what a
// scan of every position with TemplateDistance finds: among equal copies of the block, the
// leftmost on the first row of the second band.
TEST_F(TemplateSearchTest, WideSearchFindsWhatAScanOfEveryPositionFinds) {
  FillTexture(state.IntensityPlane);
  ASSERT_TRUE(ExtractTemplate(state, 100, 120, 12, 10));  // plane rows 110..119
  const std::pair<std::int32_t, std::int32_t> copies[] = {{180, 65}, {40, 65}, {15, 66}};
  for (auto [column, lowestRow] : copies)
    for (std::int32_t i = 0; i < 10; ++i)
      for (std::int32_t j = 0; j < 12; ++j)
        state.IntensityPlane[(lowestRow + i) * FrameWidth + column + j] =
            state.TemplatePlane[i * FrameWidth + j];
  const std::int32_t radius = 90, x = 100, row = 119;

  std::int32_t expected = NoMatchScore, expectedX = FrameWidth / 2, expectedRow = FrameHeight / 2;
  SearchSpread expectedSpread;
  for (std::int32_t r = std::max(0, row - 9 - radius);
       r <= std::min(FrameHeight - 10, row - 9 + radius); ++r)
    for (std::int32_t c = std::max(0, x - radius); c <= std::min(FrameWidth - 12, x + radius);
         ++c) {
      const std::int32_t distance = TemplateDistance(state, c, r);
      expectedSpread.scoreSum += distance;
      ++expectedSpread.positions;
      if (distance < expected) expected = distance, expectedX = c, expectedRow = r;
    }
  ASSERT_EQ(expectedX, 40);  // the copies in play

  std::int32_t outX = 0, outRow = 0;
  SearchSpread spread;
  EXPECT_EQ(FindTemplate(state, x, row, radius, outX, outRow, &spread), expected);
  EXPECT_EQ(outX, expectedX);
  EXPECT_EQ(outRow, expectedRow + 9);
  EXPECT_EQ(spread.scoreSum, expectedSpread.scoreSum);
  EXPECT_EQ(spread.positions, expectedSpread.positions);
}

}  // namespace
}  // namespace vantrel::testing
