/*
 * Checks that CheckPng accepts whole PNG files and turns down damaged ones with a fitting message.
 * Good files come from the test encoder in several layouts and sizes. The damage cases start from
 * one small good file, change or replace its bytes in memory and look for a key phrase in the
 * reported problem. The checksum routine is also tested by itself against a known value.
 */
#include "platform/png_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/png_writer.h"

namespace vantrel::testing {
namespace {

// At this size the middle of the file lies in the compressed pixels, which the cases that cut or
// flip at size / 2 depend on.
std::vector<std::uint8_t> SmallPng() {
  return EncodePng(5, 3, PngColour::Rgb, PatternPixels(5, 3, 3, 1));
}

TEST(PngCheckTest, AcceptsACompleteImageAndReadsItsSize) {
  std::vector<std::uint8_t> file = SmallPng();
  const std::size_t imageBytes = file.size();
  file.insert(file.end(), {'j', 'u', 'n', 'k'});  // ignored after the image's end
  PngLayout layout;
  std::string problem;
  ASSERT_TRUE(CheckPng(file.data(), file.size(), layout, problem)) << problem;
  EXPECT_EQ(layout.width, 5);
  EXPECT_EQ(layout.height, 3);
  EXPECT_EQ(layout.length, imageBytes);
}

// The expected amount of image data depends on the pixel layout and interlacing.
TEST(PngCheckTest, AcceptsEveryPixelLayoutAndInterlacedImages) {
  for (const PngColour colour : {PngColour::Grey, PngColour::Rgb, PngColour::Rgba}) {
    for (const bool interlaced : {false, true}) {
      for (const std::int32_t side : {1, 3, 8, 13}) {
        // The height differs from the width so that mixing them up changes the expected amount of
        // data. Side 1 leaves some interlace passes without any pixels.
        const auto pixels = PatternPixels(side, side + 2, ChannelCount(colour), side);
        const auto file = EncodePng(side, side + 2, colour, pixels, interlaced);
        PngLayout layout;
        std::string problem;
        EXPECT_TRUE(CheckPng(file.data(), file.size(), layout, problem))
            << problem << " colour " << static_cast<int>(colour) << " interlaced " << interlaced
            << " side " << side;
      }
    }
  }
}

TEST(PngCheckTest, CrcMatchesTheStandardCheckValue) {
  const std::string text = "123456789";
  EXPECT_EQ(UpdateCrc32(0, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
            0xCBF43926u);
}

// The function changes a good file in place; problem is a part of the message that must result,
// not the whole of it.
struct DamageCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> damage;
  const char* problem;
};

class PngDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(PngDamageTest, RejectsTheFileAndSaysWhy) {
  std::vector<std::uint8_t> file = SmallPng();
  GetParam().damage(file);
  PngLayout layout;
  std::string problem;
  EXPECT_FALSE(CheckPng(file.data(), file.size(), layout, problem));
  EXPECT_NE(problem.find(GetParam().problem), std::string::npos) << problem;
}

// NoEnd removes exactly the closing IEND chunk, which has no data: 4 bytes each for length, type
// and checksum. MissingRows uses height 4, so the file holds 2 of its 4 rows.
INSTANTIATE_TEST_SUITE_P(
    Damages, PngDamageTest,
    ::testing::Values(
        DamageCase{"Truncated",
                   [](auto& f) {
                     f.erase(f.begin() + static_cast<std::ptrdiff_t>(f.size() / 2), f.end());
                   },
                   "truncated"},
        DamageCase{"NoEnd", [](auto& f) { f.erase(f.end() - 12, f.end()); }, "truncated"},
        DamageCase{"FlippedPixelByte", [](auto& f) { f[f.size() / 2] ^= 0x40; }, "checksum"},
        DamageCase{"NotAPng",
                   [](auto& f) {
                     f.assign({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0});
                   },
                   "not a PNG"},
        DamageCase{"Empty", [](auto& f) { f.clear(); }, "not a PNG"},
        DamageCase{"BrokenStream", [](auto& f) { f = EncodePngWithBrokenStream(5, 3); },
                   "corrupt image data"},
        DamageCase{"MissingRows", [](auto& f) { f = EncodePngWithMissingRows(5, 4); },
                   "incomplete"}),
    [](const auto& entry) { return std::string(entry.param.name); });

}  // namespace
}  // namespace vantrel::testing
