// The image sequence the session tests play in the windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/frame_geometry.h"
#include "tests/platform/png_writer.h"

namespace vantrel::testing {

// Image i: a slow gradient, and a textured block that moves one pixel right per image.
inline std::vector<std::uint8_t> ScenePixels(std::int32_t index) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(FramePixels) * 3);
  for (std::int32_t y = 0; y < FrameHeight; ++y) {
    for (std::int32_t x = 0; x < FrameWidth; ++x) {
      std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * FrameWidth + x) * 3];
      const std::int32_t bx = x - FrameWidth / 2 + 40 - index / 4;
      const std::int32_t by = y - FrameHeight / 2 + 40;
      const bool inBlock = bx >= 0 && bx < 80 && by >= 0 && by < 80;
      const std::uint32_t hash = (static_cast<std::uint32_t>(bx) * 73856093u) ^
                                 (static_cast<std::uint32_t>(by) * 19349663u);
      pixel[0] = static_cast<std::uint8_t>(x / 3 + index);
      pixel[1] = inBlock ? static_cast<std::uint8_t>(hash >> 7) : static_cast<std::uint8_t>(y / 3);
      pixel[2] = static_cast<std::uint8_t>(index);
    }
  }
  return pixels;
}

// The images' names in their folder, as a sequence source takes them.
inline constexpr const char* SceneImages = "image%04d.png";

// Writes images 0 to count - 1 of the scene into `folder` as RGB PNG files named after
// SceneImages; returns their pictures.
inline std::vector<std::vector<std::uint8_t>> WriteSceneImages(const std::filesystem::path& folder,
                                                               std::int32_t count) {
  std::vector<std::vector<std::uint8_t>> pictures;
  for (std::int32_t i = 0; i < count; ++i) {
    pictures.push_back(ScenePixels(i));
    char name[32];
    std::snprintf(name, sizeof name, SceneImages, i);
    WriteFile((folder / name).string(),
              EncodePng(FrameWidth, FrameHeight, PngColour::Rgb, pictures.back()));
  }
  return pictures;
}

}  // namespace vantrel::testing
