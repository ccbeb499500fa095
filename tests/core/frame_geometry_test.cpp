#include "core/frame_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vantrel::testing {
namespace {

// The pixel memory starts with the top picture row, as the planes do.
TEST(FrameBitmapTest, PictureRowsCountFromTheTopOfTheMemory) {
  FrameBitmap bitmap;
  for (std::int32_t row = 0; row < FrameHeight; ++row) {
    std::fill_n(bitmap.Pixels() + static_cast<std::ptrdiff_t>(row) * FrameBitmap::RowBytes(),
                FrameBitmap::RowBytes(), static_cast<std::uint8_t>(row % 256));
  }
  EXPECT_EQ(bitmap.PictureRow(0), bitmap.Pixels());
  for (const std::int32_t y : {0, 1, FrameHeight / 2, FrameHeight - 1}) {
    const std::uint8_t* row = bitmap.PictureRow(y);
    const auto expected = static_cast<std::uint8_t>(y % 256);
    EXPECT_TRUE(std::all_of(row, row + FrameBitmap::RowBytes(),
                            [&](std::uint8_t byte) { return byte == expected; }))
        << "picture row " << y;
  }
}

// The name that programs and files of this build carry.
TEST(FrameGeometryTest, TheGeometryIsNamedWidthByHeight) {
  EXPECT_EQ(GeometryName(), std::to_string(FrameWidth) + "x" + std::to_string(FrameHeight));
}

}  // namespace
}  // namespace vantrel::testing
