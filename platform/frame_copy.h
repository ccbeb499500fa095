// Turns a top-down picture with padded rows into a bottom-up one with packed rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// Copies `rows` rows of `rowBytes` bytes each. Source row r starts at source + r * sourceStride
// (stride >= rowBytes, e.g. 964 for 321 BGR pixels); it becomes destination row rows - 1 - r,
// rows packed without gaps.
void CopyRowsBottomUp(const std::uint8_t* source, std::size_t sourceStride, std::size_t rowBytes,
                      std::size_t rows, std::uint8_t* destination);

}  // namespace vantrel
