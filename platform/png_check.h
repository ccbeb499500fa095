// Structural check of a PNG file held in memory. The decoder treats a truncated or damaged
// file like a normal end of the stream, so an image sequence checks each file before decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel {

struct PngLayout {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t length = 0;  // bytes up to the end of the IEND chunk; anything after is ignored
};

// True when `data` starts with one complete PNG: the signature, a valid IHDR chunk first,
// every chunk within the data with a matching CRC, up to an IEND chunk, and the compressed
// image data intact and exactly as long as the image needs. Otherwise false with
// `problem` saying what is wrong, e.g. "is truncated".
bool CheckPng(const std::uint8_t* data, std::size_t size, PngLayout& layout, std::string& problem);

// CRC-32 as PNG and zlib use it; pass the previous result to continue over more data.
std::uint32_t UpdateCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace vantrel
