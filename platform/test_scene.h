// The built-in test scene: deterministic synthetic video at a build's frame size, 30 frames
// per second, looping every 12 s. A textured disc travels from the left part of the picture to
// its centre, circles there closely for six seconds (so that it stays foreground while the
// background model adapts), and travels back. The background is a static textured gradient;
// the disc carries a fine random texture of its own that includes pure black and pure white,
// so every frame has the same darkest and brightest intensity.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "core/point.h"

namespace vantrel {

inline constexpr std::int32_t TestSceneFramesPerSecond = 30;
inline constexpr std::int32_t TestSceneLoopFrames = 360;
inline constexpr std::int32_t TestSceneApproachFrames = 90;  // frames 0..89 travel in
inline constexpr std::int32_t TestSceneRestFrames = 180;     // frames 90..269 circle the centre
inline constexpr std::int32_t TestSceneCircleRadius = 6;

class TestScene {
 public:
  // The scene for one of the builds' geometries (the disc must fit the picture, as it does
  // for both). Builds the textures once: keep the scene for as long as frames are rendered.
  explicit TestScene(const Geometry& geometry);

  const Geometry& FrameGeometry() const { return geometry_; }

  // Chosen so that the Manhattan radius that holds 40 % of the disc's pixels (0.7927 R for a
  // disc) lies in the middle of the acquisition's radius bounds: 50 px for 320 x 240, 114 px
  // for 720 x 780.
  std::int32_t DiscRadius() const { return discRadius_; }

  // The disc's centre in frame `index` (any index; the motion repeats every
  // TestSceneLoopFrames), column from the left and row from the top.
  FramePoint ObjectCentre(std::int64_t index) const;

  // Frame `index` as RGB24 (blue, green, red), top row first, into FrameBytes() bytes.
  void RenderPicture(std::int64_t index, std::uint8_t* destination) const;

 private:
  Geometry geometry_;
  std::int32_t discRadius_;
  std::int32_t discSide_;
  FramePoint pictureCentre_;
  FramePoint startCentre_;                // where the disc starts (and ends each loop)
  FramePoint restCentre_;                 // where it begins and ends circling
  std::vector<std::uint8_t> background_;  // top row first, FrameBytes()
  std::vector<std::uint8_t> disc_;        // discSide_ x discSide_ pixels, BGR
  std::vector<std::int32_t> halfWidth_;   // per disc row: columns -w..w lie inside the disc
};

}  // namespace vantrel
