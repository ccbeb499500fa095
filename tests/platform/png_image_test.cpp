/*
 * Checks that PngImage turns PNG files into exact blue, green, red pixels and refuses damaged or
 * oversized ones. Most tests go through one helper, which reads the header, sizes a buffer from it
 * and then decodes, handing back the first problem as text. An empty text therefore means success.
 * The layout tests compare each pixel with a reference computed from the picture before it was
 * encoded, while the damage tests look for a phrase in the returned problem.
 */
#include "platform/png_image.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/png_writer.h"

namespace vantrel::testing {
namespace {

std::vector<std::uint8_t> SmallPng() {
  return EncodePng(5, 3, PngColour::Rgb, PatternPixels(5, 3, 3, 1));
}

// Decodes `file` into rows of `stride` bytes; the problem, or empty when it decoded.
std::string Decode(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& pixels,
                   PngImage& image, std::size_t padding = 0) {
  std::string problem;
  // Has to come first, because the width, height and bytes per pixel used for the buffer are known
  // only from the header.
  if (!image.ReadHeader(file.data(), file.size(), problem)) return problem;
  const std::size_t stride =
      static_cast<std::size_t>(image.Width() * image.BytesPerPixel()) + padding;
  // The filler value shows which bytes the decoder left alone. A 5 x 3 RGB image with 3 bytes of
  // padding gets a stride of 18 and a buffer of 54 bytes.
  pixels.assign(stride * static_cast<std::size_t>(image.Height()), 0xEE);
  if (!image.Decode(pixels.data(), stride, problem)) return problem;
  return {};
}

// alpha is the expected answer of HasAlpha, and it decides whether a fourth byte per pixel is
// compared.
struct LayoutCase {
  const char* name;
  PngColour colour;
  bool interlaced;
  bool alpha;
};

class PngLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Every layout comes out as the file's colours in blue, green, red order, rows at the stride
// asked for, alpha kept as stored; odd sizes exercise partial interlace passes.
TEST_P(PngLayoutTest, DecodesThePixelsExactly) {
  const LayoutCase& c = GetParam();
  for (const std::int32_t side : {1, 3, 8, 13}) {
    const std::int32_t width = side, height = side + 2;
    const auto picture = PatternPixels(width, height, ChannelCount(c.colour), side);
    PngImage image;
    std::vector<std::uint8_t> pixels;
    // Makes the stride longer than the pixels of a row, so a decoder that packs its rows tightly
    // would fail from the second row on.
    const std::size_t padding = 3;
    ASSERT_EQ(
        Decode(EncodePng(width, height, c.colour, picture, c.interlaced), pixels, image, padding),
        "")
        << "side " << side;
    ASSERT_EQ(image.Width(), width);
    ASSERT_EQ(image.Height(), height);
    ASSERT_EQ(image.HasAlpha(), c.alpha);
    const auto expected = ExpectedBgr(width, height, c.colour, picture);
    const std::size_t stride = static_cast<std::size_t>(width * image.BytesPerPixel()) + padding;
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        // The two buffers are laid out differently: the decoded one has padded rows and maybe
        // alpha, the reference has three bytes a pixel and no padding. For RGBA at width 3 the
        // stride is 15, so pixel 1 of row 2 starts at byte 34 here and at byte 21 in the
        // reference.
        const std::uint8_t* got = &pixels[static_cast<std::size_t>(y) * stride +
                                          static_cast<std::size_t>(x * image.BytesPerPixel())];
        const std::uint8_t* want = &expected[static_cast<std::size_t>((y * width + x) * 3)];
        // Compared as small vectors so that a failure prints the three colour values of both
        // sides.
        ASSERT_EQ(std::vector<std::uint8_t>(got, got + 3),
                  std::vector<std::uint8_t>(want, want + 3))
            << "side " << side << " pixel " << x << "," << y;
        if (c.alpha) {
          EXPECT_EQ(got[3], picture[static_cast<std::size_t>((y * width + x) * 4 + 3)]);
        }
      }
      // The padding between rows is left alone.
      if (y + 1 < height) {
        // Looks at the last padding byte of row y. For RGB at width 3 the stride is 12, so for row
        // 0 this is byte 11.
        EXPECT_EQ(pixels[static_cast<std::size_t>(y + 1) * stride - 1], 0xEE);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PngLayoutTest,
                         ::testing::Values(LayoutCase{"Rgb", PngColour::Rgb, false, false},
                                           LayoutCase{"Rgba", PngColour::Rgba, false, true},
                                           LayoutCase{"Grey", PngColour::Grey, false, false},
                                           LayoutCase{"Palette", PngColour::Palette, false, false},
                                           LayoutCase{"RgbInterlaced", PngColour::Rgb, true, false},
                                           LayoutCase{"RgbaInterlaced", PngColour::Rgba, true,
                                                      true}),
                         [](const auto& entry) { return std::string(entry.param.name); });

TEST(PngImageTest, DataAfterTheImageIsIgnored) {
  std::vector<std::uint8_t> file = SmallPng();
  file.insert(file.end(), {'j', 'u', 'n', 'k'});
  PngImage image;
  std::vector<std::uint8_t> pixels;
  EXPECT_EQ(Decode(file, pixels, image), "");
}

// The header's size is checked before any memory is taken for the pixels.
TEST(PngImageTest, RefusesAnImageTooLargeToDecode) {
  // One grey pixel per row keeps this a real, complete file of only about MaxSide bytes before
  // compression, while its height is one over the limit.
  const std::vector<std::uint8_t> file =
      EncodePng(1, PngImage::MaxSide + 1, PngColour::Grey,
                std::vector<std::uint8_t>(static_cast<std::size_t>(PngImage::MaxSide) + 1));
  PngImage image;
  std::string problem;
  EXPECT_FALSE(image.ReadHeader(file.data(), file.size(), problem));
  EXPECT_NE(problem.find("too large"), std::string::npos) << problem;
}

// problem is a part of the expected message, so the wording around it may change freely.
struct DamageCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> damage;
  const char* problem;
};

class PngDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(PngDamageTest, RejectsTheFileAndSaysWhy) {
  std::vector<std::uint8_t> file = SmallPng();
  GetParam().damage(file);
  PngImage image;
  std::vector<std::uint8_t> pixels;
  // If the damage went unnoticed the text would be empty, and the search below would fail the test
  // as well.
  const std::string problem = Decode(file, pixels, image);
  EXPECT_NE(problem.find(GetParam().problem), std::string::npos) << "problem: " << problem;
}

// HeaderOnly keeps the 8 byte signature and the 25 byte IHDR chunk, so the header reads well and
// the failure comes from decoding. FlippedHeaderByte changes byte 19, the lowest byte of the
// width, from 5 to 4. That is still a valid width, so only the chunk's checksum gives it away.
INSTANTIATE_TEST_SUITE_P(
    Damages, PngDamageTest,
    ::testing::Values(
        DamageCase{"Truncated",
                   [](auto& f) {
                     f.erase(f.begin() + static_cast<std::ptrdiff_t>(f.size() / 2), f.end());
                   },
                   "is damaged"},
        DamageCase{"HeaderOnly", [](auto& f) { f.resize(8 + 25); }, "is damaged"},
        DamageCase{"FlippedPixelByte", [](auto& f) { f[f.size() / 2] ^= 0x40; }, "is damaged"},
        DamageCase{"FlippedHeaderByte", [](auto& f) { f[8 + 8 + 3] ^= 0x01; }, "CRC"},
        DamageCase{"NotAPng",
                   [](auto& f) {
                     // Longer than the 8 byte PNG signature, so the contents and not the length
                     // must lead to the refusal.
                     f.assign({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0});
                   },
                   "not a PNG"},
        DamageCase{"Empty", [](auto& f) { f.clear(); }, "not a PNG"},
        DamageCase{"BrokenStream", [](auto& f) { f = EncodePngWithBrokenStream(5, 3); },
                   "is damaged"},
        DamageCase{"MissingRows", [](auto& f) { f = EncodePngWithMissingRows(5, 4); },
                   "is damaged"}),
    [](const auto& entry) { return std::string(entry.param.name); });

}  // namespace
}  // namespace vantrel::testing
