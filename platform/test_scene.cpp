/*
 * Paints a static background and a textured disc once, then makes each frame by copying the
 * background and laying the disc's rows over it. The disc's position depends on the frame index
 * alone, so frames can be rendered in any order and repeat exactly. The constructor fills the
 * shared textures and row widths; afterwards the rendering methods only read them.
 */
#include "platform/test_scene.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "core/rounding.h"

namespace vantrel {

namespace {

constexpr std::int32_t CircleFrames = 18;  // one turn round the centre: about 2 px per frame
static_assert(TestSceneRestFrames % CircleFrames == 0, "the rest must end where it began");

std::uint8_t NextByte(std::mt19937& random) { return static_cast<std::uint8_t>(random() >> 24); }

// Works from the end points each time rather than from the last position, so rounding errors do
// not add up along the path. `steps` must not be 0.
FramePoint Interpolate(FramePoint from, FramePoint to, std::int64_t step, std::int64_t steps) {
  const double t = static_cast<double>(step) / static_cast<double>(steps);
  return {from.X + RoundToInt32((to.X - from.X) * t), from.Y + RoundToInt32((to.Y - from.Y) * t)};
}

}  // namespace

// The initialisers build on one another, so the members must stay declared in this order. For 320
// x 240 the radius is 50, the side 101, the picture centre (160, 120), the start (58, 150) and the
// rest point (154, 120).
TestScene::TestScene(const Geometry& geometry)
    : geometry_(geometry),
      discRadius_(static_cast<std::int32_t>(
          (geometry.minRadius + geometry.maxRadius) / 2.0 / 0.7927 + 0.5)),
      discSide_(2 * discRadius_ + 1),
      pictureCentre_{geometry.width / 2, geometry.height / 2},
      startCentre_{discRadius_ + 8, pictureCentre_.Y + geometry.height / 8},
      restCentre_{pictureCentre_.X - TestSceneCircleRadius, pictureCentre_.Y} {
  const std::int32_t width = geometry.width;
  const std::int32_t height = geometry.height;
  // mt19937's output is fixed by the C++ standard: the scene is the same everywhere.
  std::mt19937 random(20240601u);
  background_.resize(geometry.FrameBytes());
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      // The three ramps span 70..120, 60..130 and 90..130. With grain of -12..12 the sums stay
      // within 48..142, so the cast to a byte below needs no clamping. Width and height must
      // exceed 1, or a divisor is 0.
      const std::int32_t gradient[3] = {70 + 50 * x / (width - 1), 60 + 70 * y / (height - 1),
                                        90 + 40 * (x + y) / (width + height - 2)};
      std::uint8_t* pixel = &background_[3 * (static_cast<std::size_t>(y) * width + x)];
      for (std::int32_t channel = 0; channel < 3; ++channel) {
        const std::int32_t grain = static_cast<std::int32_t>(random() % 25u) - 12;
        pixel[channel] = static_cast<std::uint8_t>(gradient[channel] + grain);
      }
    }
  }

  // The disc's texture: 2 x 2 blocks of random colours over the full range.
  const std::int32_t blocksPerSide = (discSide_ + 1) / 2;
  // The block count is rounded up because the side is odd: 101 pixels need 51 blocks, and the last
  // column, 100, reads block 50.
  std::vector<std::uint8_t> blocks(3 * static_cast<std::size_t>(blocksPerSide * blocksPerSide));
  for (auto& value : blocks) value = NextByte(random);
  // Pure black and pure white near the middle pin the frame's darkest and brightest values.
  const std::int32_t middle = blocksPerSide / 2;
  // Must follow the random fill, which would overwrite both blocks.
  std::memset(&blocks[3 * (middle * blocksPerSide + middle)], 0, 3);
  std::memset(&blocks[3 * (middle * blocksPerSide + middle + 1)], 255, 3);

  disc_.resize(3 * static_cast<std::size_t>(discSide_ * discSide_));
  halfWidth_.resize(discSide_);
  for (std::int32_t row = 0; row < discSide_; ++row) {
    const std::int32_t dy = row - discRadius_;
    // Finds the largest w with w * w + dy * dy <= R * R. For R = 50 and dy = 30 that is 40, so the
    // row covers 81 pixels; the top and bottom rows have w = 0 and cover one.
    std::int32_t w = 0;
    while ((w + 1) * (w + 1) + dy * dy <= discRadius_ * discRadius_) ++w;
    halfWidth_[row] = w;
    for (std::int32_t column = 0; column < discSide_; ++column) {
      const std::uint8_t* block = &blocks[3 * ((row / 2) * blocksPerSide + column / 2)];
      std::memcpy(&disc_[3 * (row * discSide_ + column)], block, 3);
    }
  }
}

FramePoint TestScene::ObjectCentre(std::int64_t index) const {
  // The second modulo brings negative indices into range: -1 gives -1, then 359.
  const std::int64_t i =
      ((index % TestSceneLoopFrames) + TestSceneLoopFrames) % TestSceneLoopFrames;
  constexpr std::int64_t RestEnd = TestSceneApproachFrames + TestSceneRestFrames;
  if (i < TestSceneApproachFrames) {
    return Interpolate(startCentre_, restCentre_, i, TestSceneApproachFrames);
  }
  if (i < RestEnd) {
    // Starts on the circle's leftmost point, restCentre_, and turns round the picture centre.
    const double angle = std::numbers::pi + 2.0 * std::numbers::pi *
                                                static_cast<double>(i - TestSceneApproachFrames) /
                                                CircleFrames;
    // Rows grow downwards, so the disc turns clockwise on the screen; nine frames after the start
    // it is at the rightmost point.
    return {pictureCentre_.X + RoundToInt32(TestSceneCircleRadius * std::cos(angle)),
            pictureCentre_.Y + RoundToInt32(TestSceneCircleRadius * std::sin(angle))};
  }
  // Frame 270 is back at the rest point and frame 359 is one step short of the start, which frame
  // 0 of the next loop supplies.
  return Interpolate(restCentre_, startCentre_, i - RestEnd, TestSceneLoopFrames - RestEnd);
}

void TestScene::RenderPicture(std::int64_t index, std::uint8_t* destination) const {
  const FramePoint centre = ObjectCentre(index);
  const std::size_t rowBytes = geometry_.RowBytes();
  const std::int32_t height = geometry_.height;
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = destination + static_cast<std::size_t>(y) * rowBytes;
    std::memcpy(row, &background_[y * rowBytes], rowBytes);
    const std::int32_t discRow = y - centre.Y + discRadius_;
    // Leaves rows above and below the disc as background and keeps the index into `halfWidth_` in
    // range.
    if (discRow < 0 || discRow >= discSide_) continue;
    const std::int32_t w = halfWidth_[discRow];
    const std::int32_t firstColumn = discRadius_ - w;
    // Columns are not clipped: centre.X - w to centre.X + w must lie inside the picture. The start
    // position leaves 8 columns free on the left.
    std::memcpy(row + 3 * (centre.X - w), &disc_[3 * (discRow * discSide_ + firstColumn)],
                3 * static_cast<std::size_t>(2 * w + 1));
  }
}

}  // namespace vantrel
