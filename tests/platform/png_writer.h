// Writes PNG files for the tests: 8-bit grey, RGB, RGBA or palette, plain or interlaced (through
// libpng). Also makes damaged variants by hand: chunks whose checksums are right around image
// data that is not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::testing {

// Palette images hold one index per pixel into a fixed 256-entry palette (see PaletteColour).
enum class PngColour { Grey = 0, Rgb = 2, Palette = 3, Rgba = 6 };

inline std::int32_t ChannelCount(PngColour colour) {
  switch (colour) {
    case PngColour::Grey:
    case PngColour::Palette:
      return 1;
    case PngColour::Rgb:
      return 3;
    case PngColour::Rgba:
      return 4;
  }
  return 0;
}

// Red, green, blue of palette entry `index`.
const std::uint8_t* PaletteColour(std::uint8_t index);

// The file's bytes for a picture given top row first, ChannelCount values per pixel; with
// `interlaced`, in Adam7 order.
std::vector<std::uint8_t> EncodePng(std::int32_t width, std::int32_t height, PngColour colour,
                                    const std::vector<std::uint8_t>& pixels,
                                    bool interlaced = false);

// RGB images whose chunk checksums are right but whose image data is not: a broken
// compressed stream, or an intact stream that holds only the upper half of the rows.
std::vector<std::uint8_t> EncodePngWithBrokenStream(std::int32_t width, std::int32_t height);
std::vector<std::uint8_t> EncodePngWithMissingRows(std::int32_t width, std::int32_t height);

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Picture values that differ from pixel to pixel and from image to image.
std::vector<std::uint8_t> PatternPixels(std::int32_t width, std::int32_t height,
                                        std::int32_t channels, std::int32_t seed);

// The BGR frame, top row first, that the capture layer must deliver for a picture.
std::vector<std::uint8_t> ExpectedBgr(std::int32_t width, std::int32_t height, PngColour colour,
                                      const std::vector<std::uint8_t>& pixels);

}  // namespace vantrel::testing
