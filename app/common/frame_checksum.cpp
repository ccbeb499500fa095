#include "app/common/frame_checksum.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace vantrel {

std::uint32_t FrameChecksum(const std::uint8_t* frame, std::size_t length) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes the length as a 32-bit count.
  constexpr std::size_t Chunk = std::numeric_limits<uInt>::max();
  while (length > 0) {
    const std::size_t part = std::min(length, Chunk);
    crc = crc32(crc, frame, static_cast<uInt>(part));
    frame += part;
    length -= part;
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace vantrel
