// The AVX-512 foreground pass. The trick: VNNI's vpdpwssd multiplies 16-bit lanes in pairs and
// adds the products to 32-bit sums in one instruction, so the foreground's sum of values (times
// one) and of value x column each take a single instruction per 32 pixels. When the plane is its
// own stretched plane it is read once and never written. Without VNNI the AVX2 pass is used.
#include "core/pixel_kernels_avx512.h"

#if VANTREL_AVX512_BUILD

#include <cstdint>
#include <cstring>

#include "core/foreground_measure.h"

namespace vantrel::kernels::avx512 {
namespace {

// |value - back| > ForegroundThreshold without 16-bit overflow: a difference that saturates
// keeps its sign and lies far beyond the threshold, and the absolute value of the lowest one,
// -32768, is 32768 as an unsigned lane.
VANTREL_AVX512_INLINE __mmask32 ForegroundLanes(__m512i value, __m512i back) {
  const __m512i threshold = _mm512_set1_epi16(static_cast<std::int16_t>(ForegroundThreshold));
  return _mm512_cmpgt_epu16_mask(_mm512_abs_epi16(_mm512_subs_epi16(value, back)), threshold);
}

// floor((a + b) / 2) without 16-bit overflow: a + b = 2 (a & b) + (a ^ b).
VANTREL_AVX512_INLINE __m512i Average16(__m512i a, __m512i b) {
  return _mm512_add_epi16(_mm512_and_si512(a, b), _mm512_srai_epi16(_mm512_xor_si512(a, b), 1));
}

// Sum of the sixteen int32 lanes, without overflow.
VANTREL_AVX512_INLINE std::int64_t SumLanes32(__m512i v) {
  return _mm512_reduce_add_epi64(
      _mm512_add_epi64(_mm512_cvtepi32_epi64(_mm512_castsi512_si256(v)),
                       _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(v, 1))));
}

// The pass, with vpdpwssd for the products and their sums. When `stretched` is `plane` itself
// (Aliased), the plane is read once and never written.
template <bool Aliased>
VANTREL_AVX512_VNNI ForegroundTotals ForegroundPassOf(std::int16_t* plane, std::int16_t* background,
                                                      const std::int16_t* stretched,
                                                      std::uint16_t* marks, std::int32_t firstRow,
                                                      std::int32_t rows) {
  // value * column goes through vpmaddwd in 32-bit lanes. Columns are counted from the start of
  // a segment of at most 512, so a lane holds at most 16 * 2 * 32768 * 511 < 2^31.
  constexpr std::int32_t segmentColumns = 512;
  const __m512i ones = _mm512_set1_epi16(1);
  const __m512i firstColumns =
      _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                       12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  ForegroundTotals sums;
  for (std::int32_t r = firstRow; r < firstRow + rows; ++r) {
    std::int16_t* line = plane + r * FrameWidth;
    std::int16_t* back = background + r * FrameWidth;
    const std::int16_t* source = stretched + r * FrameWidth;
    std::uint16_t* rowMarks = marks + r * MarkRowElements;
    std::int64_t rowSum = 0;
    for (std::int32_t start = 0; start < FrameWidth; start += segmentColumns) {
      const std::int32_t end = std::min(start + segmentColumns, FrameWidth);
      std::int64_t count = 0;
      __m512i sum = _mm512_setzero_si512();
      __m512i sumX = _mm512_setzero_si512();
      __m512i columns = firstColumns;
      for (std::int32_t c = start; c < end; c += 32) {
        const __mmask32 lanes = FirstLanes32(end - c);
        if (PrefetchLargePlanes && r + PrefetchRows < FrameHeight) {
          Prefetch(line + PrefetchRows * FrameWidth + c);
          Prefetch(back + PrefetchRows * FrameWidth + c);
          if (!Aliased) Prefetch(source + PrefetchRows * FrameWidth + c);
        }
        const __m512i value = Load16(line + c, lanes);
        const __m512i backValue = Load16(back + c, lanes);
        const __m512i next = Aliased ? value : Load16(source + c, lanes);
        const __mmask32 foreground = ForegroundLanes(value, backValue) & lanes;
        const __m512i kept = _mm512_maskz_mov_epi16(foreground, value);
        count += __builtin_popcount(foreground);
        sum = _mm512_dpwssd_epi32(sum, kept, ones);
        sumX = _mm512_dpwssd_epi32(sumX, kept, columns);
        columns = _mm512_add_epi16(columns, _mm512_set1_epi16(32));
        const __mmask32 marked = foreground & _mm512_test_epi16_mask(value, value);
        if (end - c > 16) {
          std::memcpy(rowMarks + c / 16, &marked, sizeof(std::uint32_t));
        } else {
          rowMarks[c / 16] = static_cast<std::uint16_t>(marked);
        }
        _mm512_mask_storeu_epi16(back + c, lanes, Average16(backValue, next));
        if (!Aliased) {
          // Only the values that differ: a plane that already holds the stretched values (as
          // after the stretch) is not written at all.
          const __mmask32 changed = _mm512_cmpneq_epi16_mask(value, next) & lanes;
          if (changed != 0) _mm512_mask_storeu_epi16(line + c, changed, next);
        }
      }
      const std::int64_t segmentSum = SumLanes32(sum);
      rowSum += segmentSum;
      sums.SumX += SumLanes32(sumX) + segmentSum * start;
      sums.Count += count;
    }
    sums.Sum += rowSum;
    sums.SumY += rowSum * r;
  }
  return sums;
}

}  // namespace

VANTREL_AVX512_VNNI ForegroundTotals ForegroundPass(std::int16_t* plane, std::int16_t* background,
                                                    const std::int16_t* stretched,
                                                    std::uint16_t* marks, std::int32_t firstRow,
                                                    std::int32_t rows) {
  return stretched == plane
             ? ForegroundPassOf<true>(plane, background, stretched, marks, firstRow, rows)
             : ForegroundPassOf<false>(plane, background, stretched, marks, firstRow, rows);
}

}  // namespace vantrel::kernels::avx512

#endif
