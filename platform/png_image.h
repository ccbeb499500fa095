// One PNG file held in memory, decoded by libpng, which checks the file as it decodes it: a
// damaged or truncated file is an error, never a picture with wrong pixels or missing rows.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel {

class PngImage {
 public:
  // Images beyond these are refused before any pixel memory is taken for them.
  static constexpr std::int32_t MaxSide = 16384;
  static constexpr std::int64_t MaxPixels = std::int64_t{1} << 24;

  PngImage();
  ~PngImage();
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;

  // Reads the header of the file in `data`, which must stay valid until Decode. False with
  // `problem` saying what is wrong, e.g. "is not a PNG image".
  bool ReadHeader(const std::uint8_t* data, std::size_t size, std::string& problem);

  std::int32_t Width() const { return static_cast<std::int32_t>(image_.width); }
  std::int32_t Height() const { return static_cast<std::int32_t>(image_.height); }
  // Pixels come as blue, green, red, and alpha when the file has transparency.
  bool HasAlpha() const;
  std::int32_t BytesPerPixel() const { return HasAlpha() ? 4 : 3; }

  // Decodes the whole image into `pixels`, top row first, rows `stride` bytes apart
  // (stride >= Width() * BytesPerPixel()). Sample values are kept as they are in the file, with
  // 16-bit samples cut to 8 bits and palettes expanded. Once per ReadHeader.
  bool Decode(std::uint8_t* pixels, std::size_t stride, std::string& problem);

 private:
  std::string Damaged() const;

  png_image image_{};
};

}  // namespace vantrel
