// Copies a picture with padded rows into one with packed rows, top row first as both are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// Copies `rows` rows of `rowBytes` bytes each. Source row r starts at source + r * sourceStride
// (stride >= rowBytes, e.g. 964 for 321 BGR pixels); it becomes destination row r, rows packed
// without gaps.
void CopyPackedRows(const std::uint8_t* source, std::size_t sourceStride, std::size_t rowBytes,
                    std::size_t rows, std::uint8_t* destination);

// The ways of packing four-byte pixels into three, all with the same result: the plain loop,
// and SSSE3 or AVX2 byte shuffles where the processor has them.
enum class PixelPacking { Portable, Ssse3, Avx2 };

// Whether this processor runs `packing`.
bool PackingRuns(PixelPacking packing);

// The same for rows of four-byte pixels (BGRx, which a converter writes fastest): each pixel
// keeps its first three bytes, so destination rows are `width` * 3 bytes, packed. Uses the
// fastest packing that the processor runs, or `packing` when given and run (else the plain
// loop).
void CopyPaddedPixelRows(const std::uint8_t* source, std::size_t sourceStride, std::size_t width,
                         std::size_t rows, std::uint8_t* destination);
void CopyPaddedPixelRows(const std::uint8_t* source, std::size_t sourceStride, std::size_t width,
                         std::size_t rows, std::uint8_t* destination, PixelPacking packing);

}  // namespace vantrel
