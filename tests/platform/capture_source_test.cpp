/*
 * Checks the pure parsing and arithmetic behind a capture source: the kind of source an argument
 * selects, the frame rate text, the file names of an image sequence and the time of a frame. Each
 * group has a struct holding an input with its expected result, a parameterised test that compares
 * the two, and a list of cases. The groups share no state, so a new case is just one more row in
 * its list.
 */
#include "platform/capture_source.h"

#include <gtest/gtest.h>

#include "platform/sequence_pattern.h"

namespace vantrel::testing {
namespace {

struct SourceCase {
  const char* argument;
  CaptureSource::Kind kind;
};

class SourceArgumentTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceArgumentTest, ChoosesTheKindOfSource) {
  const SourceCase c = GetParam();
  const CaptureSource source = ParseSourceArgument(c.argument);
  EXPECT_EQ(source.kind, c.kind) << c.argument;
  // The test scene has no path; for the other kinds the argument must come through unchanged, with
  // its percent signs still escaped.
  EXPECT_EQ(source.path, c.kind == CaptureSource::Kind::TestScene ? "" : c.argument);
  EXPECT_TRUE(source.live);
}

// Only the exact lower-case word selects the test scene. A sequence needs exactly one integer
// conversion, and %% counts as a literal percent sign. Patterns with %s, two conversions or a lone
// % at the end are not rejected but taken as the name of a video file.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SourceArgumentTest,
    ::testing::Values(SourceCase{"test", CaptureSource::Kind::TestScene},
                      SourceCase{"Test", CaptureSource::Kind::VideoFile},
                      SourceCase{"frames/img_%05d.png", CaptureSource::Kind::ImageSequence},
                      SourceCase{"img%d.png", CaptureSource::Kind::ImageSequence},
                      SourceCase{"100%%/shot_%03i.png", CaptureSource::Kind::ImageSequence},
                      SourceCase{"clip.mp4", CaptureSource::Kind::VideoFile},
                      SourceCase{"50%%.webm", CaptureSource::Kind::VideoFile},
                      SourceCase{"name%s.png", CaptureSource::Kind::VideoFile},
                      SourceCase{"%d_%d.png", CaptureSource::Kind::VideoFile},
                      SourceCase{"trailing%", CaptureSource::Kind::VideoFile}));

struct RateCase {
  const char* text;
  bool valid;
  std::int32_t numerator;
  std::int32_t denominator;
};

class FrameRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(FrameRateTest, ParsesPositiveWholeNumbersAndFractions) {
  const RateCase c = GetParam();
  const auto rate = ParseFrameRate(c.text);
  // Must be an ASSERT: reading the rate through an empty optional below would be undefined
  // behaviour.
  ASSERT_EQ(rate.has_value(), c.valid) << '"' << c.text << '"';
  if (!c.valid) return;
  EXPECT_EQ(rate->numerator, c.numerator);
  EXPECT_EQ(rate->denominator, c.denominator);
}

// The whole text has to match, so leading spaces, units, decimals and a second slash are refused.
// Both parts must be above zero, and 99999999999 doesn't fit in 32 bits. A whole number gets the
// denominator 1. The zeros in the invalid rows are placeholders that the test doesn't read.
INSTANTIATE_TEST_SUITE_P(
    Rates, FrameRateTest,
    ::testing::Values(RateCase{"30", true, 30, 1}, RateCase{"30000/1001", true, 30000, 1001},
                      RateCase{"1/2", true, 1, 2}, RateCase{"", false, 0, 0},
                      RateCase{"0", false, 0, 0}, RateCase{"-30", false, 0, 0},
                      RateCase{"30/0", false, 0, 0}, RateCase{"30/-1", false, 0, 0},
                      RateCase{"30/", false, 0, 0}, RateCase{"/1", false, 0, 0},
                      RateCase{"30/1/1", false, 0, 0}, RateCase{"29.97", false, 0, 0},
                      RateCase{" 30", false, 0, 0}, RateCase{"30fps", false, 0, 0},
                      RateCase{"99999999999", false, 0, 0}));

struct FileNameCase {
  const char* pattern;
  std::int64_t index;
  const char* fileName;
};

class SequenceFileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(SequenceFileNameTest, FormatsTheNumberLikePrintf) {
  const FileNameCase c = GetParam();
  const auto pattern = ParseSequencePattern(c.pattern);
  ASSERT_TRUE(pattern.has_value()) << c.pattern;
  EXPECT_EQ(SequenceFileName(*pattern, c.index), c.fileName);
}

// The width is a minimum: %05d pads 7 to 00007 but keeps the six digits of 123456. Without the 0
// flag the padding is spaces, and %% comes out as a single percent sign.
INSTANTIATE_TEST_SUITE_P(Names, SequenceFileNameTest,
                         ::testing::Values(FileNameCase{"img_%05d.png", 7, "img_00007.png"},
                                           FileNameCase{"img_%05d.png", 123456, "img_123456.png"},
                                           FileNameCase{"%d.png", 0, "0.png"},
                                           FileNameCase{"%d.png", 1234, "1234.png"},
                                           FileNameCase{"a/%3d.png", 5, "a/  5.png"},
                                           FileNameCase{"100%%/%u_%%.png", 3, "100%/3_%.png"}));

struct TimeCase {
  std::int64_t index;
  FrameRate rate;
  std::int64_t nanoseconds;
};

class FrameTimeTest : public ::testing::TestWithParam<TimeCase> {};

// The expected time is index * 1,000,000,000 * denominator / numerator, rounded down once at the
// end. Frame 1 at 30000/1001 falls at 33,366,666.67 ns and gives 33,366,666.
TEST_P(FrameTimeTest, IsTheExactTimeRoundedDown) {
  const TimeCase c = GetParam();
  EXPECT_EQ(FrameTimeNs(c.index, c.rate), c.nanoseconds);
}

// Frame 3 at 30/1 is exactly 100,000,000; adding up three rounded frame times would give
// 99,999,999. In the case with the huge index the result fits in 64 bits, but the product before
// the division, about 10^23, does not.
INSTANTIATE_TEST_SUITE_P(
    Times, FrameTimeTest,
    ::testing::Values(TimeCase{0, {30, 1}, 0}, TimeCase{1, {30, 1}, 33'333'333},
                      TimeCase{2, {30, 1}, 66'666'666}, TimeCase{3, {30, 1}, 100'000'000},
                      TimeCase{1, {30000, 1001}, 33'366'666},
                      TimeCase{3, {30000, 1001}, 100'100'000},
                      TimeCase{30000, {30000, 1001}, 1'001'000'000'000},
                      // Far beyond what a double holds exactly.
                      TimeCase{100'000'000'000, {30000, 1001}, 3'336'666'666'666'666'666},
                      TimeCase{7, {1, 2}, 14'000'000'000}));

}  // namespace
}  // namespace vantrel::testing
