#include "platform/frame_copy.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel::testing {
namespace {

// 321 BGR pixels make 963 bytes, padded to a stride of 964 in GStreamer's frames.
TEST(FrameCopyTest, ReversesRowsAndDropsThePadding) {
  constexpr std::size_t RowBytes = 321 * 3, Stride = 964, Rows = 4;
  std::vector<std::uint8_t> source(Stride * Rows);
  for (std::size_t r = 0; r < Rows; ++r) {
    for (std::size_t i = 0; i < Stride; ++i) {
      source[r * Stride + i] = i < RowBytes ? static_cast<std::uint8_t>(r * 50 + i % 7) : 0xEE;
    }
  }
  std::vector<std::uint8_t> destination(RowBytes * Rows, 0);
  CopyRowsBottomUp(source.data(), Stride, RowBytes, Rows, destination.data());
  for (std::size_t r = 0; r < Rows; ++r) {
    const std::vector<std::uint8_t> expected(
        source.begin() + static_cast<std::ptrdiff_t>(r * Stride),
        source.begin() + static_cast<std::ptrdiff_t>(r * Stride + RowBytes));
    const std::vector<std::uint8_t> copied(
        destination.begin() + static_cast<std::ptrdiff_t>((Rows - 1 - r) * RowBytes),
        destination.begin() + static_cast<std::ptrdiff_t>((Rows - r) * RowBytes));
    EXPECT_EQ(copied, expected) << "source row " << r;
  }
}

}  // namespace
}  // namespace vantrel::testing
