// Every build of the pixel kernels (portable, and AVX2 and AVX-512 where the processor has them)
// against straightforward definitions, over random data and sizes that leave every kind of tail.
#include "core/pixel_kernels.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/core_fixture.h"
#include "core/foreground_measure.h"

namespace vantrel::testing {
namespace {

using kernels::ForegroundTotals;
using kernels::KernelTable;

struct Build {
  const KernelTable* kernels;
  friend void PrintTo(const Build& build, std::ostream* out) { *out << build.kernels->Name; }
};

std::vector<Build> Builds() {
  std::vector<Build> builds = {{&kernels::PortableKernels()}};
  if (const KernelTable* avx2 = kernels::Avx2Kernels()) builds.push_back({avx2});
  if (const KernelTable* avx512 = kernels::Avx512Kernels()) builds.push_back({avx512});
  return builds;
}

class KernelTest : public ::testing::TestWithParam<Build> {
 protected:
  const KernelTable& K() const { return *GetParam().kernels; }
  std::mt19937 random_{20261216};

  std::int16_t Value(std::int32_t low, std::int32_t high) {
    return static_cast<std::int16_t>(
        std::uniform_int_distribution<std::int32_t>(low, high)(random_));
  }
  std::vector<std::int16_t> Values(std::size_t count, std::int32_t low, std::int32_t high) {
    std::vector<std::int16_t> values(count);
    for (auto& v : values) v = Value(low, high);
    return values;
  }
  // A whole plane on the heap (a FramePlane is too large for the stack of every platform).
  std::unique_ptr<FramePlane> Plane(std::int32_t low, std::int32_t high) {
    auto plane = std::make_unique<FramePlane>();
    for (auto& v : *plane) v = Value(low, high);
    return plane;
  }
};

// Lengths around the vector widths (16 and 32 pixels) and a whole frame.
const std::int32_t Lengths[] = {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, FramePixels};

struct ByteRange {
  std::int32_t low, high;
};

// Any frame, and dark and bright ones, whose range lies near an end of 0..510.
TEST_P(KernelTest, IntensityIsGreenPlusRedWithItsRange) {
  for (const auto [byteLow, byteHigh] : {ByteRange{0, 255}, ByteRange{0, 3}, ByteRange{252, 255}}) {
    for (const std::int32_t count : Lengths) {
      std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(count));
      for (auto& byte : rgb) byte = static_cast<std::uint8_t>(Value(byteLow, byteHigh));
      std::vector<std::int16_t> plane(count, -1);
      std::int16_t low = -1, high = -1;
      K().IntensityRange(rgb.data(), count, plane.data(), low, high);
      std::int32_t expectedLow = 510, expectedHigh = 0;
      for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t expected = rgb[3 * i + 1] + rgb[3 * i + 2];
        ASSERT_EQ(plane[i], expected) << "count " << count << ", pixel " << i;
        expectedLow = std::min(expectedLow, expected);
        expectedHigh = std::max(expectedHigh, expected);
      }
      EXPECT_EQ(low, expectedLow) << "bytes " << byteLow << ".." << byteHigh << ", count " << count;
      EXPECT_EQ(high, expectedHigh)
          << "bytes " << byteLow << ".." << byteHigh << ", count " << count;
    }
  }
}

// The definition, rounded by the floating-point unit (half to even in its default mode) rather
// than by the core's own rounding helper, which the portable build uses.
std::int16_t StretchedValue(std::int32_t value, std::int32_t low, std::int32_t high) {
  return static_cast<std::int16_t>(std::nearbyint((value - low) * (511.0 / (high - low))));
}

// Every offset of every span an intensity plane can have, so every half that the rounding meets
// is checked, whichever way the kernel computes it.
TEST_P(KernelTest, StretchMatchesTheDefinitionForEveryIntensitySpan) {
  for (std::int32_t span = 1; span <= 510; ++span) {
    const std::int32_t low = Value(0, 510 - span);
    std::vector<std::int16_t> in;
    for (std::int32_t v = low; v <= low + span; ++v) in.push_back(static_cast<std::int16_t>(v));
    const std::int32_t extra = Value(0, 40);  // random values and a random tail length
    for (std::int32_t i = 0; i < extra; ++i) in.push_back(Value(low, low + span));
    const auto count = static_cast<std::int32_t>(in.size());
    std::vector<std::int16_t> out(count, -1), copy(count, -1);
    K().Stretch(in.data(), count, static_cast<std::int16_t>(low),
                static_cast<std::int16_t>(low + span), out.data(), copy.data());
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int16_t expected = StretchedValue(in[i], low, low + span);
      ASSERT_EQ(out[i], expected) << "span " << span << ", value " << in[i];
      ASSERT_EQ(copy[i], expected) << "span " << span << ", value " << in[i];
    }
  }
}

struct StretchRange {
  std::int16_t low, high;
};

// Planes that are not intensities: wide and negative ranges, in place and without a copy.
TEST_P(KernelTest, StretchInPlaceOverAnyRange) {
  const StretchRange ranges[] = {{0, 511},     {-300, 200}, {-32768, 32767}, {1000, 5097},
                                 {1000, 5200}, {-5, -4},    {32000, 32767}};
  for (const auto [low, high] : ranges) {
    for (const std::int32_t count : {33, 1000}) {
      auto values = Values(count, low, high);
      values[0] = low;
      values[1] = high;
      const auto original = values;
      K().Stretch(values.data(), count, low, high, values.data(), nullptr);
      for (std::int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(values[i], StretchedValue(original[i], low, high))
            << low << ".." << high << ", value " << original[i];
      }
    }
  }
}

// Values outside 0..511 too: the rendering keeps the low byte of value >> 1, in one picture or
// in two at once.
TEST_P(KernelTest, GreyRepeatsTheLowByteOfHalfTheValue) {
  for (const std::int32_t count : Lengths) {
    const auto plane = Values(count, -32768, 32767);
    const auto bytes = 3 * static_cast<std::size_t>(count);
    std::vector<std::uint8_t> rgb(bytes, 7);
    std::vector<std::uint8_t> second(bytes + 1, 9);  // one byte past the end stays
    const bool twoPictures = count % 2 == 1 || count == FramePixels;
    K().Grey(plane.data(), count, rgb.data(), twoPictures ? second.data() : nullptr);
    if (twoPictures) {
      EXPECT_EQ(std::vector<std::uint8_t>(second.begin(), second.end() - 1), rgb)
          << "count " << count;
      EXPECT_EQ(second.back(), 9) << "count " << count;
    }
    for (std::int32_t i = 0; i < count; ++i) {
      const auto expected = static_cast<std::uint8_t>((plane[i] >> 1) & 0xFF);
      for (std::int32_t channel = 0; channel < 3; ++channel) {
        ASSERT_EQ(rgb[3 * i + channel], expected) << "count " << count << ", pixel " << i;
      }
    }
  }
}

ForegroundTotals ExpectedSums(const FramePlane& plane, const FramePlane& background) {
  ForegroundTotals sums;
  for (std::int32_t r = 0; r < FrameHeight; ++r) {
    for (std::int32_t c = 0; c < FrameWidth; ++c) {
      const std::int32_t value = plane[r * FrameWidth + c];
      if (std::abs(value - background[r * FrameWidth + c]) > ForegroundThreshold) {
        ++sums.Count;
        sums.Sum += value;
        sums.SumX += std::int64_t{value} * c;
        sums.SumY += std::int64_t{value} * r;
      }
    }
  }
  return sums;
}

struct ValueRange {
  const char* name;
  std::int32_t low, high;                      // plane values
  std::int32_t backgroundLow, backgroundHigh;  // background values
};

// Intensities; the whole int16 range (differences that overflow 16 bits); values next to
// either end, where background -/+ threshold saturates; and the extremes over the opposite
// extremes (every pixel foreground, the largest products and sums).
const ValueRange Ranges[] = {{"Intensities", 0, 511, 0, 511},
                             {"AnyInt16", -32768, 32767, -32768, 32767},
                             {"NearTheTop", 32600, 32767, 32600, 32767},
                             {"NearTheBottom", -32768, -32600, -32768, -32600},
                             {"BrightestOverDarkest", 32767, 32767, -32768, -32768},
                             {"DarkestOverBrightest", -32768, -32768, 32767, 32767}};

TEST_P(KernelTest, ForegroundSumsMatchTheDefinition) {
  for (const auto& range : Ranges) {
    const auto plane = Plane(range.low, range.high);
    const auto background = Plane(range.backgroundLow, range.backgroundHigh);
    const ForegroundTotals sums = K().ForegroundSums(plane->data(), background->data());
    const ForegroundTotals expected = ExpectedSums(*plane, *background);
    EXPECT_EQ(sums.Count, expected.Count) << range.name;
    EXPECT_EQ(sums.Sum, expected.Sum) << range.name;
    EXPECT_EQ(sums.SumX, expected.SumX) << range.name;
    EXPECT_EQ(sums.SumY, expected.SumY) << range.name;
  }
}

using Marks = std::vector<std::uint16_t>;

bool Marked(const Marks& marks, std::int32_t r, std::int32_t c) {
  return (marks[r * kernels::MarkRowElements + c / 16] >> c % 16 & 1u) != 0;
}

enum class StretchedKind { Unrelated, NearlyThePlane, ThePlaneItself };

struct PassCase {
  const char* name;
  StretchedKind stretched;
  std::vector<std::int32_t> bands;  // rows of each call, in order
};

// The stretched plane unrelated to the plane, equal to it but for every fifth pixel (as when no
// hook changed the plane, so that a build that skips writing equal values is seen to write the
// others), or the plane itself; over the whole plane in one call or in bands of rows whose sums
// add up.
TEST_P(KernelTest, ForegroundPassSumsMarksMovesTheBackgroundAndResetsThePlane) {
  const PassCase cases[] = {
      {"unrelated", StretchedKind::Unrelated, {FrameHeight}},
      {"nearly the plane, in bands", StretchedKind::NearlyThePlane, {1, 10, FrameHeight - 11}},
      {"the plane itself", StretchedKind::ThePlaneItself, {FrameHeight}},
  };
  for (const auto& range : Ranges) {
    const auto plane = Plane(range.low, range.high);
    for (std::int32_t i = 0; i < FramePixels; i += 7) (*plane)[i] = 0;  // never marked
    const auto background = Plane(range.backgroundLow, range.backgroundHigh);
    for (const auto& passCase : cases) {
      auto stretched = passCase.stretched == StretchedKind::Unrelated
                           ? Plane(range.low, range.high)
                           : std::make_unique<FramePlane>(*plane);
      if (passCase.stretched == StretchedKind::NearlyThePlane) {
        for (std::int32_t i = 0; i < FramePixels; i += 5)
          (*stretched)[i] = Value(range.low, range.high);
      }
      Marks expectedMarks(kernels::MarkElements, 0);
      auto expectedBackground = std::make_unique<FramePlane>();
      for (std::int32_t r = 0; r < FrameHeight; ++r) {
        for (std::int32_t c = 0; c < FrameWidth; ++c) {
          const std::int32_t i = r * FrameWidth + c;
          if ((*plane)[i] != 0 && std::abs((*plane)[i] - (*background)[i]) > ForegroundThreshold) {
            expectedMarks[r * kernels::MarkRowElements + c / 16] |=
                static_cast<std::uint16_t>(1u << c % 16);
          }
          (*expectedBackground)[i] =
              static_cast<std::int16_t>(((*background)[i] + (*stretched)[i]) >> 1);
        }
      }
      auto planeCopy = std::make_unique<FramePlane>(*plane);
      auto backgroundCopy = std::make_unique<FramePlane>(*background);
      const std::int16_t* stretchedData = passCase.stretched == StretchedKind::ThePlaneItself
                                              ? planeCopy->data()
                                              : stretched->data();
      Marks marks(kernels::MarkElements, 0xA5A5);  // every element must be written
      ForegroundTotals sums;
      std::int32_t firstRow = 0;
      for (const std::int32_t rows : passCase.bands) {
        sums += K().ForegroundPass(planeCopy->data(), backgroundCopy->data(), stretchedData,
                                   marks.data(), firstRow, rows);
        firstRow += rows;
      }
      const std::string where = std::string(range.name) + ", stretched " + passCase.name;
      EXPECT_EQ(sums, ExpectedSums(*plane, *background)) << where;
      EXPECT_EQ(marks, expectedMarks) << where;
      EXPECT_EQ(*backgroundCopy, *expectedBackground) << where;
      EXPECT_EQ(*planeCopy, *stretched) << where;
    }
  }
}

struct Centre {
  std::int32_t column, row;
};

// Marks of several densities against centres inside the frame (corners, the middle, next to a
// 16-, 32- and 64-column boundary) and outside it.
TEST_P(KernelTest, CountDistancesCountsEveryMarkAtItsManhattanDistance) {
  const Centre centres[] = {{0, 0},
                            {FrameWidth - 1, FrameHeight - 1},
                            {FrameWidth / 2, FrameHeight / 2},
                            {16, 5},
                            {32, 7},
                            {47, FrameHeight - 3},
                            {16 + 14, 9},
                            {16 + 15, 11},
                            {64 + 30, 13},
                            {63, FrameHeight / 3},
                            {64, FrameHeight / 2 + 1},
                            {FrameWidth - 65, 2},
                            {-7, 3},
                            {FrameWidth + 2, -4}};
  // Large enough for the distances of the centres outside the frame too.
  const std::size_t bins = 2 * (FrameWidth + FrameHeight);
  for (const std::int32_t percent : {1, 30, 100}) {
    Marks marks(kernels::MarkElements, 0);
    for (std::int32_t r = 0; r < FrameHeight; ++r) {
      for (std::int32_t c = 0; c < FrameWidth; ++c) {
        if (Value(0, 99) < percent) {
          marks[r * kernels::MarkRowElements + c / 16] |= static_cast<std::uint16_t>(1u << c % 16);
        }
      }
    }
    for (const auto [column, row] : centres) {
      std::vector<std::int16_t> expected(bins, 3);
      for (std::int32_t r = 0; r < FrameHeight; ++r) {
        for (std::int32_t c = 0; c < FrameWidth; ++c) {
          if (Marked(marks, r, c)) ++expected[std::abs(column - c) + std::abs(row - r)];
        }
      }
      std::vector<std::int16_t> histogram(bins, 3);
      K().CountDistances(marks.data(), column, row, histogram.data());
      EXPECT_EQ(histogram, expected) << percent << "% marked, centre " << column << "," << row;
    }
  }
}

// A plane on pages of its own whose last element is followed by an inaccessible page: a
// kernel that reads past the plane crashes in every build, not only under AddressSanitizer.
class GuardedPlane {
 public:
  GuardedPlane() {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    mappedBytes_ = (sizeof(FramePlane) + page - 1) / page * page + page;
    void* mapped =
        mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::runtime_error("no memory for a guarded plane");
    mapped_ = static_cast<std::uint8_t*>(mapped);
    std::uint8_t* guard = mapped_ + mappedBytes_ - page;
    if (mprotect(guard, page, PROT_NONE) != 0) throw std::runtime_error("no guard page");
    plane_ = new (guard - sizeof(FramePlane)) FramePlane{};
  }
  ~GuardedPlane() { munmap(mapped_, mappedBytes_); }
  GuardedPlane(const GuardedPlane&) = delete;
  GuardedPlane& operator=(const GuardedPlane&) = delete;

  FramePlane& operator*() { return *plane_; }
  FramePlane* operator->() { return plane_; }

 private:
  std::uint8_t* mapped_ = nullptr;
  std::size_t mappedBytes_ = 0;
  FramePlane* plane_ = nullptr;
};

struct ScoreCase {
  const char* name;
  std::int32_t width, height, firstColumn, columns, firstRow, rows;
  std::int32_t low, high;  // plane values, and template values unless given next
  std::int32_t templateLow = 0, templateHigh = -1;
  // Template values set 60 below and above the template's range in turn.
  std::int32_t templateOutliers = 0;
};

// Template sizes below and above the vector width and the flush interval, candidate columns
// below, at and between multiples of 16, candidate rows around the pass of 7, windows at the
// edges of the plane (up to its very last pixel with fewer than 16 columns, which a vector of
// 16 must not read past), no template at all (as before the first extraction); values from
// which the 16-bit sums must be flushed after every two pixels, and negative ones. The uniform
// planes fill the 16-bit sums of minima to the brim between flushes (255 x 256 = 65280; sums
// above 32767 that must be widened as unsigned; 2 x 32767), where random values stay far below;
// spans of values (from the least to the greatest, both present) of one, three and more than
// three bytes; a template whose values span less than the plane's, which lie on both sides of
// them, and one whose values would span a byte less but for a few.
const ScoreCase ScoreCases[] = {
    {"OnePixel", 1, 1, 0, 1, 0, 1, 0, 511},
    {"Tracking20", 20, 20, 40, 21, 30, 21, 0, 511},
    {"Wide130", 130, 3, 5, 17, 2, 8, 0, 511},
    {"Tall", 3, 90, 0, 32, 0, 15, 0, 511},
    {"NarrowAtRightEdge", 9, 6, FrameWidth - 9 - 4, 5, 11, 9, 0, 511},
    {"NarrowAtTopRight", 9, 6, FrameWidth - 9 - 4, 5, FrameHeight - 6 - 2, 3, 0, 511},
    {"SeventeenAtTopRight", 9, 6, FrameWidth - 9 - 16, 17, FrameHeight - 6 - 2, 3, 0, 511},
    {"ElevenAtTopLeft", 12, 12, 0, 11, FrameHeight - 12 - 6, 7, 0, 511},
    {"FifteenColumns", 7, 5, 3, 15, 4, 6, 0, 511},
    {"FortyColumns", 33, 10, 100, 40, 50, 14, 0, 511},
    {"FullPlaneWidth", FrameWidth, 4, 0, 1, 0, 3, 0, 511},
    {"LargeValues", 25, 25, 17, 21, 9, 21, 0, 32767},
    {"NegativeValues", 10, 10, 4, 21, 4, 5, -200, 300},
    {"AllZero", 10, 10, 20, 16, 20, 7, 0, 0},
    {"FifteenAtTopRight", 9, 6, FrameWidth - 23, 15, FrameHeight - 8, 3, 0, 511},
    {"UniformAtTheFlushLimit", 16, 16, 30, 16, 20, 4, 256, 256},
    {"UniformAbove32767", 20, 20, 7, 33, 3, 9, 511, 511},
    {"UniformLargest", 9, 5, 0, 16, 0, 2, 32767, 32767},
    {"NoTemplate", 0, 0, 3, 20, 5, 4, 0, 511},
    {"OneByteSpan", 37, 9, 30, 23, 12, 9, 100, 355},
    {"ThreeByteSpans", 70, 20, 10, 21, 10, 21, -400, 365},
    {"MoreThanThreeByteSpans", 22, 8, 3, 21, 7, 10, 0, 766},
    {"WideWithPartialQuad", 150, 5, 2, 19, 3, 4, 0, 511},
    {"TemplateWithinIntensities", 61, 30, 8, 21, 4, 21, 0, 511, 200, 420},
    {"TemplateWithinAnyInt16", 24, 12, 5, 21, 6, 21, -32768, 32767, 100, 300},
    {"ThreeByteTemplateWithinWiderValues", 30, 10, 40, 21, 9, 12, 0, 2000, 500, 1265},
    {"FewTemplateValuesOutsideOneByte", 47, 30, 9, 21, 7, 21, 0, 511, 150, 350, 12},
    {"FewTemplateValuesOutsideTwoBytes", 64, 40, 6, 21, 5, 21, -300, 900, 100, 500, 20},
    {"FewTemplateValuesOutsideWithinAnyInt16", 40, 24, 5, 21, 6, 21, -32768, 32767, 100, 300, 8},
};

TEST_P(KernelTest, TemplateScoresAreSumsOfAbsoluteDifferences) {
  for (const auto& c : ScoreCases) {
    GuardedPlane plane;
    *plane = *Plane(c.low, c.high);
    const bool ownRange = c.templateLow <= c.templateHigh;
    const std::int32_t templateLow = ownRange ? c.templateLow : c.low;
    const std::int32_t templateHigh = ownRange ? c.templateHigh : c.high;
    // Rows of width values, stride FrameWidth.
    const auto templ = Plane(templateLow, templateHigh);
    (*templ)[0] = static_cast<std::int16_t>(templateLow);
    if (c.width > 1) (*templ)[1] = static_cast<std::int16_t>(templateHigh);
    for (std::int32_t k = 0; k < c.templateOutliers; ++k) {
      (*templ)[k % c.height * FrameWidth + (k * 13 + 2) % c.width] =
          static_cast<std::int16_t>(k % 2 == 0 ? templateLow - 60 : templateHigh + 60);
    }
    (*plane)[c.firstRow * FrameWidth + c.firstColumn] = static_cast<std::int16_t>(c.high);
    (*plane)[c.firstRow * FrameWidth + c.firstColumn + 1] = static_cast<std::int16_t>(c.low);
    std::vector<std::int32_t> scores(static_cast<std::size_t>(c.columns) * c.rows, -1);
    K().TemplateScores(plane->data(), templ->data(), c.width, c.height, c.firstColumn, c.columns,
                       c.firstRow, c.rows, scores.data());
    for (std::int32_t r = 0; r < c.rows; ++r) {
      for (std::int32_t col = 0; col < c.columns; ++col) {
        std::int32_t expected = 0;
        for (std::int32_t i = 0; i < c.height; ++i) {
          for (std::int32_t j = 0; j < c.width; ++j) {
            const std::int32_t window =
                (*plane)[(c.firstRow + r + i) * FrameWidth + c.firstColumn + col + j];
            expected += std::abs((*templ)[i * FrameWidth + j] - window);
          }
        }
        ASSERT_EQ(scores[r * c.columns + col], expected)
            << c.name << " row " << r << " column " << col;
      }
    }
  }
}

// The largest differences (0 against 255) at every pixel of a wide template: the sums of a
// candidate grow far beyond 16 bits along a row of the template. Widths of 66 and 63 groups of
// four columns, an even and an odd number, over two bands of four rows, so that sums taken two
// groups at a time are widened after a pair and after a lone last group.
TEST_P(KernelTest, TemplateScoresHoldTheLargestDifferencesOfAWideTemplate) {
  constexpr std::int32_t height = 8, columns = 8;
  for (const std::int32_t width : {264, 252}) {
    ASSERT_LE(width + columns, FrameWidth);
    FramePlane templ{};
    FramePlane plane{};
    for (std::int32_t i = 0; i < height; ++i) {
      for (std::int32_t j = 0; j < width + columns; ++j) {
        const bool odd = (i + j) % 2 != 0;
        if (j < width) templ[i * FrameWidth + j] = static_cast<std::int16_t>(odd ? 255 : 0);
        plane[i * FrameWidth + j] = static_cast<std::int16_t>(odd ? 0 : 255);
      }
    }
    std::vector<std::int32_t> scores(columns, -1);
    K().TemplateScores(plane.data(), templ.data(), width, height, 0, columns, 0, 1, scores.data());
    for (std::int32_t c = 0; c < columns; ++c) {
      // Shifted by an even number of columns the checkerboards are opposite everywhere.
      EXPECT_EQ(scores[c], c % 2 == 0 ? 255 * width * height : 0)
          << "width " << width << ", column " << c;
    }
  }
}

struct ChoiceCase {
  const char* request;
  const KernelTable* expected;  // null: the fastest build
};

// A build is chosen by its exact name when the processor runs it; anything else gets the
// fastest build, silently.
TEST(KernelChoiceTest, ANamedBuildOrElseTheFastest) {
  const KernelTable& fastest = kernels::ChooseKernels(nullptr);
  const KernelTable* avx2 = kernels::Avx2Kernels();
  if (avx2) {
    EXPECT_STRNE(fastest.Name, "portable");
  }
  const ChoiceCase cases[] = {{"portable", &kernels::PortableKernels()},
                              {"avx2", avx2},  // the fastest when the processor lacks AVX2
                              {"avx512", kernels::Avx512Kernels()},
                              {"", nullptr},
                              {"PORTABLE", nullptr},
                              {"portable ", nullptr},
                              {"neon", nullptr}};
  for (const auto& c : cases) {
    const KernelTable& expected = c.expected ? *c.expected : fastest;
    EXPECT_STREQ(kernels::ChooseKernels(c.request).Name, expected.Name) << '"' << c.request << '"';
  }
}

// The core runs the build that VANTREL_KERNELS names (the tests run once without it and once
// with "portable").
TEST(KernelChoiceTest, TheCoreUsesTheBuildTheEnvironmentNames) {
  const char* request = std::getenv("VANTREL_KERNELS");
  EXPECT_STREQ(kernels::Kernels().Name, kernels::ChooseKernels(request).Name)
      << "VANTREL_KERNELS=" << (request ? request : "(unset)");
  if (request && std::strcmp(request, "portable") == 0) {
    EXPECT_STREQ(kernels::Kernels().Name, "portable");
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, KernelTest, ::testing::ValuesIn(Builds()),
                         [](const auto& build) { return std::string(build.param.kernels->Name); });

}  // namespace
}  // namespace vantrel::testing
