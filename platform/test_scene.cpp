#include "platform/test_scene.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "core/rounding.h"

namespace vantrel {

namespace {

static_assert(TestSceneDiscRadius + 8 < PictureCentreX - TestSceneCircleRadius,
              "the disc must start left of the centre");
static_assert(PictureCentreY + FrameHeight / 8 + TestSceneDiscRadius < FrameHeight &&
                  PictureCentreY - TestSceneCircleRadius - TestSceneDiscRadius >= 0,
              "the disc must stay inside the picture");

constexpr std::int32_t DiscSide = 2 * TestSceneDiscRadius + 1;
constexpr std::int32_t CircleFrames = 18;  // one turn round the centre: about 2 px per frame
static_assert(TestSceneRestFrames % CircleFrames == 0, "the rest must end where it began");

// Where the disc starts (and ends each loop) and where it begins and ends circling.
constexpr TPoint StartCentre{TestSceneDiscRadius + 8, PictureCentreY + FrameHeight / 8};
constexpr TPoint RestCentre{PictureCentreX - TestSceneCircleRadius, PictureCentreY};

struct SceneTextures {
  std::vector<std::uint8_t> background;  // top row first, FrameBytes
  std::vector<std::uint8_t> disc;        // DiscSide x DiscSide pixels, BGR
  std::vector<std::int32_t> halfWidth;   // per disc row: columns -w..w lie inside the disc
};

std::uint8_t NextByte(std::mt19937& random) { return static_cast<std::uint8_t>(random() >> 24); }

SceneTextures MakeTextures() {
  // mt19937's output is fixed by the C++ standard: the scene is the same everywhere.
  std::mt19937 random(20240601u);
  SceneTextures textures;
  textures.background.resize(FrameBytes);
  for (std::int32_t y = 0; y < FrameHeight; ++y) {
    for (std::int32_t x = 0; x < FrameWidth; ++x) {
      const std::int32_t gradient[3] = {70 + 50 * x / (FrameWidth - 1),
                                        60 + 70 * y / (FrameHeight - 1),
                                        90 + 40 * (x + y) / (FrameWidth + FrameHeight - 2)};
      std::uint8_t* pixel = &textures.background[3 * (y * FrameWidth + x)];
      for (std::int32_t channel = 0; channel < 3; ++channel) {
        const std::int32_t grain = static_cast<std::int32_t>(random() % 25u) - 12;
        pixel[channel] = static_cast<std::uint8_t>(gradient[channel] + grain);
      }
    }
  }

  // The disc's texture: 2 x 2 blocks of random colours over the full range.
  constexpr std::int32_t BlocksPerSide = (DiscSide + 1) / 2;
  std::vector<std::uint8_t> blocks(3 * BlocksPerSide * BlocksPerSide);
  for (auto& value : blocks) value = NextByte(random);
  // Pure black and pure white near the middle pin the frame's darkest and brightest values.
  const std::int32_t middle = BlocksPerSide / 2;
  std::memset(&blocks[3 * (middle * BlocksPerSide + middle)], 0, 3);
  std::memset(&blocks[3 * (middle * BlocksPerSide + middle + 1)], 255, 3);

  textures.disc.resize(3 * DiscSide * DiscSide);
  textures.halfWidth.resize(DiscSide);
  for (std::int32_t row = 0; row < DiscSide; ++row) {
    const std::int32_t dy = row - TestSceneDiscRadius;
    std::int32_t w = 0;
    while ((w + 1) * (w + 1) + dy * dy <= TestSceneDiscRadius * TestSceneDiscRadius) ++w;
    textures.halfWidth[row] = w;
    for (std::int32_t column = 0; column < DiscSide; ++column) {
      const std::uint8_t* block = &blocks[3 * ((row / 2) * BlocksPerSide + column / 2)];
      std::memcpy(&textures.disc[3 * (row * DiscSide + column)], block, 3);
    }
  }
  return textures;
}

const SceneTextures& Textures() {
  static const SceneTextures textures = MakeTextures();
  return textures;
}

TPoint Interpolate(TPoint from, TPoint to, std::int64_t step, std::int64_t steps) {
  const double t = static_cast<double>(step) / static_cast<double>(steps);
  return {from.X + RoundToInt32((to.X - from.X) * t), from.Y + RoundToInt32((to.Y - from.Y) * t)};
}

// Writes picture row `y` (from the top) of frame `index` to `destination`.
void RenderRows(std::int64_t index, std::uint8_t* destination, bool bottomUp) {
  const SceneTextures& textures = Textures();
  const TPoint centre = TestSceneObjectCentre(index);
  for (std::int32_t y = 0; y < FrameHeight; ++y) {
    std::uint8_t* row = destination + (bottomUp ? FrameHeight - 1 - y : y) * FrameRowBytes;
    std::memcpy(row, &textures.background[y * FrameRowBytes], FrameRowBytes);
    const std::int32_t discRow = y - centre.Y + TestSceneDiscRadius;
    if (discRow < 0 || discRow >= DiscSide) continue;
    const std::int32_t w = textures.halfWidth[discRow];
    const std::int32_t firstColumn = TestSceneDiscRadius - w;
    std::memcpy(row + 3 * (centre.X - w), &textures.disc[3 * (discRow * DiscSide + firstColumn)],
                3 * static_cast<std::size_t>(2 * w + 1));
  }
}

}  // namespace

TPoint TestSceneObjectCentre(std::int64_t index) {
  const std::int64_t i =
      ((index % TestSceneLoopFrames) + TestSceneLoopFrames) % TestSceneLoopFrames;
  constexpr std::int64_t RestEnd = TestSceneApproachFrames + TestSceneRestFrames;
  if (i < TestSceneApproachFrames) {
    return Interpolate(StartCentre, RestCentre, i, TestSceneApproachFrames);
  }
  if (i < RestEnd) {
    // Starts on the circle's leftmost point, RestCentre, and turns round the picture centre.
    const double angle = std::numbers::pi + 2.0 * std::numbers::pi *
                                                static_cast<double>(i - TestSceneApproachFrames) /
                                                CircleFrames;
    return {PictureCentreX + RoundToInt32(TestSceneCircleRadius * std::cos(angle)),
            PictureCentreY + RoundToInt32(TestSceneCircleRadius * std::sin(angle))};
  }
  return Interpolate(RestCentre, StartCentre, i - RestEnd, TestSceneLoopFrames - RestEnd);
}

void RenderTestSceneFrame(std::int64_t index, std::uint8_t* bottomUpBgr) {
  RenderRows(index, bottomUpBgr, true);
}

void RenderTestScenePicture(std::int64_t index, std::uint8_t* topDownBgr) {
  RenderRows(index, topDownBgr, false);
}

}  // namespace vantrel
