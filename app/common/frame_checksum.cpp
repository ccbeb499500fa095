/*
 * Chains zlib's crc32 over a frame's rows from the last to the first, leaving the bytes within a
 * row in their order.
 */
#include "app/common/frame_checksum.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace vantrel {

namespace {

uLong Add(uLong crc, const std::uint8_t* bytes, std::size_t length) {
  // zlib takes the length as a 32-bit count.
  constexpr std::size_t Chunk = std::numeric_limits<uInt>::max();
  while (length > 0) {
    const std::size_t part = std::min(length, Chunk);
    crc = crc32(crc, bytes, static_cast<uInt>(part));
    bytes += part;
    length -= part;
  }
  return crc;
}

}  // namespace

std::uint32_t FrameChecksum(const std::uint8_t* frame, std::size_t length, std::size_t rowBytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // With 12 bytes in rows of 4, the rows at offsets 8, 4 and 0 are added in turn.
  for (std::size_t end = length; end > 0;) {
    const std::size_t row = std::min(end, rowBytes);
    end -= row;
    crc = Add(crc, frame + end, row);
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace vantrel
