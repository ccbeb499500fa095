// The built-in test scene: deterministic synthetic video at the build's frame size, 30 frames
// per second, looping every 12 s. A textured disc travels from the left part of the picture to
// its centre, circles there closely for six seconds (so that it stays foreground while the
// background model adapts), and travels back. The background is a static textured gradient;
// the disc carries a fine random texture of its own that includes pure black and pure white,
// so every frame has the same darkest and brightest intensity.
#pragma once

#include <cstdint>

#include "core/frame_geometry.h"

namespace vantrel {

inline constexpr std::int32_t TestSceneFramesPerSecond = 30;
inline constexpr std::int32_t TestSceneLoopFrames = 360;
inline constexpr std::int32_t TestSceneApproachFrames = 90;  // frames 0..89 travel in
inline constexpr std::int32_t TestSceneRestFrames = 180;     // frames 90..269 circle the centre
inline constexpr std::int32_t TestSceneCircleRadius = 6;

// Chosen so that the Manhattan radius that holds 40 % of the disc's pixels (0.7927 R for a
// disc) lies in the middle of the acquisition's radius bounds: 50 px for 320 x 240, 114 px for
// 720 x 780.
inline constexpr std::int32_t TestSceneDiscRadius =
    static_cast<std::int32_t>((MinRadius + MaxRadius) / 2.0 / 0.7927 + 0.5);

// The disc's centre in frame `index` (any index; the motion repeats every
// TestSceneLoopFrames), column from the left and row from the top.
TPoint TestSceneObjectCentre(std::int64_t index);

// Frame `index` as RGB24 (blue, green, red), bottom row first, into FrameBytes bytes.
void RenderTestSceneFrame(std::int64_t index, std::uint8_t* bottomUpBgr);

// The same picture top row first, the order in which video frames travel through GStreamer.
void RenderTestScenePicture(std::int64_t index, std::uint8_t* topDownBgr);

}  // namespace vantrel
