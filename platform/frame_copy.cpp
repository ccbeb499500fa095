#include "platform/frame_copy.h"

#include <cstring>

namespace vantrel {

void CopyRowsBottomUp(const std::uint8_t* source, std::size_t sourceStride, std::size_t rowBytes,
                      std::size_t rows, std::uint8_t* destination) {
  for (std::size_t r = 0; r < rows; ++r) {
    std::memcpy(destination + (rows - 1 - r) * rowBytes, source + r * sourceStride, rowBytes);
  }
}

}  // namespace vantrel
