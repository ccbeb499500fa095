// The checksum that a session recording keeps of every frame it records and the replay of the
// recording compares: the CRC-32 (as zlib, PNG and `crc32` have it) of the frame's bytes as the
// frame core takes them, bottom-up RGB24.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

std::uint32_t FrameChecksum(const std::uint8_t* frame, std::size_t length);

}  // namespace vantrel
