/*
 * Wraps libpng's simplified read API in two steps: ReadHeader opens an image held in memory and
 * chooses its output format, then Decode writes the pixels. libpng reads from the caller's bytes
 * in both steps, so they must stay in place until Decode returns.
 */
#include "platform/png_image.h"

#include <cstring>

namespace vantrel {

PngImage::PngImage() { image_.version = PNG_IMAGE_VERSION; }

PngImage::~PngImage() { png_image_free(&image_); }

std::string PngImage::Damaged() const {
  const std::string message(image_.message, strnlen(image_.message, sizeof image_.message));
  return message.empty() ? "is damaged" : "is damaged (" + message + ")";
}

bool PngImage::ReadHeader(const std::uint8_t* data, std::size_t size, std::string& problem) {
  // Frees what an earlier image left open before the struct is zeroed, which would lose the
  // pointer to it.
  png_image_free(&image_);
  image_ = png_image{};
  image_.version = PNG_IMAGE_VERSION;
  constexpr std::size_t SignatureSize = 8;
  if (size < SignatureSize || png_sig_cmp(data, 0, SignatureSize) != 0) {
    problem = "is not a PNG image";
    return false;
  }
  if (!png_image_begin_read_from_memory(&image_, data, size)) {
    problem = Damaged();
    return false;
  }
  // The product is taken in 64 bits, since that of two 32-bit sides could wrap.
  if (image_.width > static_cast<png_uint_32>(MaxSide) ||
      image_.height > static_cast<png_uint_32>(MaxSide) ||
      std::int64_t{image_.width} * image_.height > MaxPixels) {
    problem =
        "is too large (" + std::to_string(image_.width) + "x" + std::to_string(image_.height) + ")";
    png_image_free(&image_);
    return false;
  }
  // 16-bit samples are taken as they stand, not as linear light to be gamma-encoded.
  image_.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  // HasAlpha still sees the file's own format here; the format chosen keeps the alpha flag, so
  // later calls give the same answer.
  image_.format = HasAlpha() ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  return true;
}

bool PngImage::HasAlpha() const { return (image_.format & PNG_FORMAT_FLAG_ALPHA) != 0; }

bool PngImage::Decode(std::uint8_t* pixels, std::size_t stride, std::string& problem) {
  // Finishing a read releases libpng's state, so each ReadHeader allows one Decode.
  if (image_.opaque == nullptr) {
    problem = "is not open";
    return false;
  }
  // With an alpha channel kept, nothing is composited: colour samples stay as stored.
  if (!png_image_finish_read(&image_, nullptr, pixels, static_cast<png_int_32>(stride), nullptr)) {
    problem = Damaged();
    return false;
  }
  return true;
}

}  // namespace vantrel
