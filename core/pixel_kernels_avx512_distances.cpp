// The AVX-512 distance counting. The trick: along a row the distance from the centre column rises
// by one per column on either side, so the marks of 64 columns add to 64 consecutive histogram
// bins (in reverse order left of the centre, where VBMI's byte permutation turns them round);
// they are counted in byte lanes and moved into 16-bit totals every 128 row pairs, long before a
// byte could overflow. A centre outside the frame is counted one mark at a time.
#include "core/pixel_kernels_avx512.h"

#if VANTREL_AVX512_BUILD

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vantrel::kernels::avx512 {
namespace {

// Marks of the 64 columns from c of one row; bits past the row's end are 0.
VANTREL_AVX512_INLINE std::uint64_t WideChunkBits(const std::uint16_t* rowMarks, std::int32_t c) {
  std::uint64_t bits = 0;
  if (MarkRowElements - c / 16 >= 4) {
    std::memcpy(&bits, rowMarks + c / 16, sizeof bits);
  } else {
    for (std::int32_t e = c / 16; e < MarkRowElements; ++e) {
      bits |= std::uint64_t{rowMarks[e]} << (16 * (e - c / 16));
    }
  }
  return bits;
}

// Marks counted one by one, for a centre outside the frame (whose distances do not fall into
// runs that the vectors could follow from the centre column outwards).
void CountDistancesOneByOne(const std::uint16_t* marks, std::int32_t centreColumn,
                            std::int32_t centreRow, std::int16_t* histogram) {
  for (std::int32_t r = 0; r < FrameHeight; ++r) {
    const std::uint16_t* rowMarks = marks + r * MarkRowElements;
    std::int16_t* bins = histogram + std::abs(centreRow - r);
    for (std::int32_t c = 0; c < FrameWidth; c += 16) {
      for (std::uint32_t bits = rowMarks[c / 16]; bits != 0; bits &= bits - 1) {
        ++bins[std::abs(centreColumn - (c + __builtin_ctz(bits)))];
      }
    }
  }
}

}  // namespace

VANTREL_AVX512_VBMI void CountDistances(const std::uint16_t* marks, std::int32_t centreColumn,
                                        std::int32_t centreRow, std::int16_t* histogram) {
  const bool centreInside =
      centreColumn >= 0 && centreColumn < FrameWidth && centreRow >= 0 && centreRow < FrameHeight;
  if (!centreInside) {
    CountDistancesOneByOne(marks, centreColumn, centreRow, histogram);
    return;
  }
  // Along a row the distance rises by one per column on either side of the centre column: 64
  // marks entirely right of it add to 64 consecutive bins, 64 entirely left of it to 64
  // consecutive bins in reverse order, one byte each. The rows take turns over a few zeroed
  // copies of byte counts, so that a row's bins, one off the last row's, are not read back from
  // stores still on their way; a copy has room for whole vectors past the last distance (at
  // most FrameWidth + FrameHeight - 2). A bin gains at most 4 per row pair (two rows, a mark on
  // either side) and a copy serves every fourth pair, so the bytes are moved into 16-bit totals
  // every 128 pairs, long before they could overflow.
  constexpr std::int32_t copies = 4;
  constexpr std::int32_t copyBins = (FrameWidth + FrameHeight + 64 + 63) / 64 * 64;
  constexpr std::int32_t distances = FrameWidth + FrameHeight - 1;
  constexpr std::int32_t rowPairsPerMove = 128;
  alignas(64) std::uint8_t counted[copies * copyBins];
  alignas(64) std::int16_t totals[copyBins];
  for (std::int32_t j = 0; j < copies * copyBins; j += 64) {
    _mm512_store_si512(counted + j, _mm512_setzero_si512());
  }
  for (std::int32_t j = 0; j < copyBins; j += 32) {
    _mm512_store_si512(totals + j, _mm512_setzero_si512());
  }
  const auto moveToTotals = [&]() VANTREL_AVX512 {
    for (std::int32_t j = 0; j < copyBins; j += 64) {
      __m512i low = _mm512_load_si512(totals + j);
      __m512i high = _mm512_load_si512(totals + j + 32);
      for (std::int32_t copy = 0; copy < copies; ++copy) {
        std::uint8_t* bytes = counted + copy * copyBins + j;
        const __m512i byteCounts = _mm512_load_si512(bytes);
        low = _mm512_add_epi16(low, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(byteCounts)));
        high =
            _mm512_add_epi16(high, _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(byteCounts, 1)));
        _mm512_store_si512(bytes, _mm512_setzero_si512());
      }
      _mm512_store_si512(totals + j, low);
      _mm512_store_si512(totals + j + 32, high);
    }
  };
  alignas(64) std::uint8_t laneIndex[64];
  for (std::int32_t k = 0; k < 64; ++k) laneIndex[k] = static_cast<std::uint8_t>(k);
  const __m512i lane = _mm512_load_si512(laneIndex);
  const __m512i ones = _mm512_set1_epi8(1);
  const __m512i reversed = _mm512_sub_epi8(_mm512_set1_epi8(63), lane);
  // The vector of columns that holds the centre column; the others lie on one side of it.
  const std::int32_t centreChunk = centreColumn / 64 * 64;
  const std::int32_t centreWidth = std::min(64, FrameWidth - centreChunk);
  const std::int32_t d = centreColumn - centreChunk;
  const __m512i shift = _mm512_set1_epi8(static_cast<char>(d));
  const __m512i rightOfCentre = _mm512_add_epi8(lane, shift);
  const __m512i leftOfCentre = _mm512_sub_epi8(shift, lane);
  const __mmask64 right = FirstLanes64(centreWidth - d);       // bins 0..centreWidth - 1 - d
  const __mmask64 left = FirstLanes64(d + 1) & ~__mmask64{1};  // bins 1..d
  // The rows at the same distance below and above the centre row add to the same bins: their
  // counts are added first (a row outside the frame has no marks).
  const std::int32_t farthestRow = std::max(centreRow, FrameHeight - 1 - centreRow);
  for (std::int32_t k = 0; k <= farthestRow; ++k) {
    const std::int32_t below = centreRow - k;
    const std::int32_t above = k > 0 && centreRow + k < FrameHeight ? centreRow + k : -1;
    const std::uint16_t* belowMarks = below >= 0 ? marks + below * MarkRowElements : nullptr;
    const std::uint16_t* aboveMarks = above >= 0 ? marks + above * MarkRowElements : nullptr;
    std::uint8_t* bins = counted + k % copies * copyBins + k;
    // Counts of the 64 columns from c, false when none is marked.
    const auto chunkCounts = [&](std::int32_t c, __m512i& counts) VANTREL_AVX512 {
      const std::uint64_t belowBits = belowMarks ? WideChunkBits(belowMarks, c) : 0;
      const std::uint64_t aboveBits = aboveMarks ? WideChunkBits(aboveMarks, c) : 0;
      if ((belowBits | aboveBits) == 0) return false;
      counts = _mm512_add_epi8(_mm512_maskz_mov_epi8(belowBits, ones),
                               _mm512_maskz_mov_epi8(aboveBits, ones));
      return true;
    };
    __m512i counts;
    for (std::int32_t c = 0; c < centreChunk; c += 64) {
      // Column c + k counts into slice[63 - k].
      if (!chunkCounts(c, counts)) continue;
      std::uint8_t* slice = bins + (centreColumn - c - 63);
      const __m512i added = _mm512_permutexvar_epi8(reversed, counts);
      _mm512_storeu_si512(slice, _mm512_add_epi8(_mm512_loadu_si512(slice), added));
    }
    for (std::int32_t c = centreChunk + 64; c < FrameWidth; c += 64) {
      if (!chunkCounts(c, counts)) continue;
      std::uint8_t* slice = bins + (c - centreColumn);
      _mm512_storeu_si512(slice, _mm512_add_epi8(_mm512_loadu_si512(slice), counts));
    }
    // Last, as its bins overlap those of the vectors on either side: column centreChunk + k
    // counts into bin |k - d|, lanes k >= d moved down by d and lanes k < d mirrored about d.
    if (chunkCounts(centreChunk, counts)) {
      const __m512i added =
          _mm512_add_epi8(_mm512_maskz_permutexvar_epi8(right, rightOfCentre, counts),
                          _mm512_maskz_permutexvar_epi8(left, leftOfCentre, counts));
      _mm512_storeu_si512(bins, _mm512_add_epi8(_mm512_loadu_si512(bins), added));
    }
    if ((k + 1) % rowPairsPerMove == 0) moveToTotals();
  }
  moveToTotals();
  for (std::int32_t j = 0; j < distances; j += 32) {
    const __mmask32 lanes = FirstLanes32(distances - j);
    _mm512_mask_storeu_epi16(histogram + j, lanes,
                             _mm512_add_epi16(_mm512_maskz_loadu_epi16(lanes, histogram + j),
                                              _mm512_load_si512(totals + j)));
  }
}

}  // namespace vantrel::kernels::avx512

#endif
