// The checksum that a session recording keeps of every frame it records and the replay of the
// recording compares: the CRC-32 (as zlib, PNG and `crc32` have it) of the frame's bytes, taken
// bottom row first (rows of `rowBytes` bytes, RGB24), the order recordings have always kept it in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// `length` is a whole number of rows of `rowBytes` (> 0) bytes; `frame` holds them top row first.
std::uint32_t FrameChecksum(const std::uint8_t* frame, std::size_t length, std::size_t rowBytes);

}  // namespace vantrel
