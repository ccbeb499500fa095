#include "platform/frame_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace {

// 321 BGR pixels make 963 bytes, padded to a stride of 964 in GStreamer's frames; rows without
// padding are copied too.
TEST(FrameCopyTest, KeepsTheRowOrderAndDropsThePadding) {
  constexpr std::size_t RowBytes = 321 * 3, Rows = 4;
  for (const std::size_t stride : {RowBytes + 1, RowBytes}) {
    std::vector<std::uint8_t> source(stride * Rows);
    for (std::size_t r = 0; r < Rows; ++r) {
      for (std::size_t i = 0; i < stride; ++i) {
        source[r * stride + i] = i < RowBytes ? static_cast<std::uint8_t>(r * 50 + i % 7) : 0xEE;
      }
    }
    std::vector<std::uint8_t> destination(RowBytes * Rows + 16, 0x55);
    CopyPackedRows(source.data(), stride, RowBytes, Rows, destination.data());
    for (std::size_t r = 0; r < Rows; ++r) {
      const std::vector<std::uint8_t> expected(
          source.begin() + static_cast<std::ptrdiff_t>(r * stride),
          source.begin() + static_cast<std::ptrdiff_t>(r * stride + RowBytes));
      const std::vector<std::uint8_t> copied(
          destination.begin() + static_cast<std::ptrdiff_t>(r * RowBytes),
          destination.begin() + static_cast<std::ptrdiff_t>((r + 1) * RowBytes));
      EXPECT_EQ(copied, expected) << "stride " << stride << ", row " << r;
    }
    EXPECT_EQ(std::count(destination.begin() + static_cast<std::ptrdiff_t>(RowBytes * Rows),
                         destination.end(), 0x55),
              16)
        << "stride " << stride;
  }
}

// Widths below, at and past each packing's step (4 and 8 pixels, with its store's overhang),
// rows padded past the pixels, each packing that this processor runs.
TEST(FrameCopyTest, PackedPixelRowsKeepThreeBytesOfEveryPixelInEveryPacking) {
  constexpr std::size_t Rows = 3, Padding = 12;
  const std::size_t widths[] = {1, 2, 5, 6, 7, 10, 11, 12, 13, 19, 321};
  const PixelPacking packings[] = {PixelPacking::Portable, PixelPacking::Ssse3, PixelPacking::Avx2};
  for (const PixelPacking packing : packings) {
    if (!PackingRuns(packing)) continue;
    for (const std::size_t width : widths) {
      SCOPED_TRACE("packing " + std::to_string(static_cast<int>(packing)) + ", width " +
                   std::to_string(width));
      const std::size_t stride = width * 4 + Padding;
      std::vector<std::uint8_t> source(stride * Rows, 0xEE);
      std::vector<std::uint8_t> expected(width * 3 * Rows);
      for (std::size_t r = 0; r < Rows; ++r) {
        for (std::size_t x = 0; x < width; ++x) {
          for (std::size_t c = 0; c < 4; ++c) {
            // The fourth byte is a marker that must not appear in the copy.
            const auto value =
                static_cast<std::uint8_t>(c == 3 ? 0xDD : (r * 97 + x * 3 + c) % 211);
            source[r * stride + x * 4 + c] = value;
            if (c < 3) expected[(r * width + x) * 3 + c] = value;
          }
        }
      }
      // A guard after the last row catches a store past the end (every row is packed alike, so
      // a store past any row's end shows there).
      std::vector<std::uint8_t> destination(expected.size() + 64, 0x55);
      CopyPaddedPixelRows(source.data(), stride, width, Rows, destination.data(), packing);
      EXPECT_EQ(std::vector<std::uint8_t>(
                    destination.begin(),
                    destination.begin() + static_cast<std::ptrdiff_t>(expected.size())),
                expected);
      EXPECT_EQ(std::count(destination.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                           destination.end(), 0x55),
                64);
    }
  }
}

}  // namespace
}  // namespace vantrel::testing
