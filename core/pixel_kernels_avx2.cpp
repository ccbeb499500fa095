// The AVX2 build of the pixel kernels (see pixel_kernels.h). Every function carries its own
// target attribute, so the program as a whole stays built for the baseline x86-64 processor;
// these run only after __builtin_cpu_supports("avx2") has said yes.
#include "core/pixel_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "core/foreground_measure.h"
#include "core/rounding.h"

#define VANTREL_AVX2 __attribute__((target("avx2")))
#define VANTREL_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace vantrel::kernels {
namespace {

VANTREL_AVX2_INLINE __m256i Load(const std::int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

VANTREL_AVX2_INLINE void Store(void* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Two 16-byte blocks, `low` into the low lane and `high` into the high lane.
VANTREL_AVX2_INLINE __m256i LoadLanes(const std::uint8_t* low, const std::uint8_t* high) {
  const __m128i lowLane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
  const __m128i highLane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lowLane), highLane, 1);
}

// The same 16 bytes in both lanes.
VANTREL_AVX2_INLINE __m256i BothLanes(__m128i bytes) { return _mm256_broadcastsi128_si256(bytes); }

// Sum of the eight int32 lanes, without overflow.
VANTREL_AVX2_INLINE std::int64_t SumLanes32(__m256i v) {
  const __m256i wide = _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(v)),
                                        _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1)));
  const __m128i pair =
      _mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
  return _mm_cvtsi128_si64(pair) + _mm_extract_epi64(pair, 1);
}

VANTREL_AVX2_INLINE std::int16_t LeastLane16(__m256i v) {
  __m128i m = _mm_min_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  m = _mm_min_epi16(m, _mm_shuffle_epi32(m, 0x4E));
  m = _mm_min_epi16(m, _mm_shuffle_epi32(m, 0xB1));
  m = _mm_min_epi16(m, _mm_shufflelo_epi16(m, 0xB1));
  return static_cast<std::int16_t>(_mm_extract_epi16(m, 0));
}

VANTREL_AVX2_INLINE std::int16_t GreatestLane16(__m256i v) {
  __m128i m = _mm_max_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0x4E));
  m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0xB1));
  m = _mm_max_epi16(m, _mm_shufflelo_epi16(m, 0xB1));
  return static_cast<std::int16_t>(_mm_extract_epi16(m, 0));
}

// ---- Intensity -------------------------------------------------------------------------------

// 32 pixels at a time. Per lane, 16 pixels arrive as three 16-byte blocks a, b, c; shuffles
// gather the (green, red) byte pairs of pixels 0..7 from a and b and of pixels 8..15 from b and
// c, and pmaddubsw adds each pair into a 16-bit intensity.
VANTREL_AVX2 void IntensityRange(const std::uint8_t* rgb, std::int32_t count, std::int16_t* plane,
                                 std::int16_t& low, std::int16_t& high) {
  // Where the byte pairs lie in a, b and c (-1: nowhere), the same in both lanes.
  const __m256i pairsA =
      BothLanes(_mm_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, 13, 14, -1, -1, -1, -1, -1, -1));
  const __m256i pairsB0 =
      BothLanes(_mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 3, 4, 6, 7));
  const __m256i pairsB1 =
      BothLanes(_mm_setr_epi8(9, 10, 12, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  const __m256i pairsC =
      BothLanes(_mm_setr_epi8(-1, -1, -1, -1, -1, 0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15));
  const __m256i ones = _mm256_set1_epi8(1);
  __m256i least = _mm256_set1_epi16(510);  // green + red lies in 0..510
  __m256i greatest = _mm256_setzero_si256();
  std::int32_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const std::uint8_t* p = rgb + 3 * i;
    const __m256i a = LoadLanes(p, p + 48);
    const __m256i b = LoadLanes(p + 16, p + 64);
    const __m256i c = LoadLanes(p + 32, p + 80);
    // Pixels 0..7 | 16..23 and 8..15 | 24..31.
    const __m256i first = _mm256_maddubs_epi16(
        _mm256_or_si256(_mm256_shuffle_epi8(a, pairsA), _mm256_shuffle_epi8(b, pairsB0)), ones);
    const __m256i second = _mm256_maddubs_epi16(
        _mm256_or_si256(_mm256_shuffle_epi8(b, pairsB1), _mm256_shuffle_epi8(c, pairsC)), ones);
    least = _mm256_min_epi16(least, _mm256_min_epi16(first, second));
    greatest = _mm256_max_epi16(greatest, _mm256_max_epi16(first, second));
    Store(plane + i, _mm256_permute2x128_si256(first, second, 0x20));
    Store(plane + i + 16, _mm256_permute2x128_si256(first, second, 0x31));
  }
  std::int16_t leastValue = LeastLane16(least);
  std::int16_t greatestValue = GreatestLane16(greatest);
  for (; i < count; ++i) {
    const auto value = static_cast<std::int16_t>(rgb[3 * i + 1] + rgb[3 * i + 2]);
    plane[i] = value;
    leastValue = std::min(leastValue, value);
    greatestValue = std::max(greatestValue, value);
  }
  low = leastValue;
  high = greatestValue;
}

// ---- Contrast stretch ------------------------------------------------------------------------

// The stretch as defined: the offset times the double scale, rounded half to even (the rounding
// instruction's own mode, not the thread's). Offsets 0..65535 in int32 lanes.
VANTREL_AVX2_INLINE __m256i ExactStretch(__m256i offsets, __m256d scale) {
  constexpr int nearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  const __m256d low = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(offsets)), scale);
  const __m256d high =
      _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(offsets, 1)), scale);
  return _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_round_pd(high, nearest)),
                          _mm256_cvttpd_epi32(_mm256_round_pd(low, nearest)));
}

// A cheaper form in single precision: trunc(offset * scale + bias). It equals the exact stretch
// away from halves; a bias a little below or above 0.5 sends every exact half down or up.
// Used only after checking it against ExactStretch for every offset of the frame.
VANTREL_AVX2_INLINE __m256i FastStretch(__m256i offsets, __m256 scale, __m256 bias) {
  return _mm256_cvttps_epi32(
      _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(offsets), scale), bias));
}

struct FastForm {
  bool Usable = false;
  float Bias = 0.5f;
};

// The bias with which FastStretch equals ExactStretch for every offset 0..span, if any.
VANTREL_AVX2 FastForm FindFastForm(std::int32_t span) {
  // The check costs span / 8 steps; wide spans only come from planes that are not intensities.
  constexpr std::int32_t longestCheckedSpan = 4096;
  if (span > longestCheckedSpan) return {};
  const __m256d exactScale = _mm256_set1_pd(511.0 / span);
  const __m256 fastScale = _mm256_set1_ps(static_cast<float>(511.0 / span));
  const float quarterStep = 0.25f / static_cast<float>(span);
  const __m256 down = _mm256_set1_ps(0.5f - quarterStep);
  const __m256 up = _mm256_set1_ps(0.5f + quarterStep);
  __m256i offsets = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i last = _mm256_set1_epi32(span);
  __m256i downWrong = _mm256_setzero_si256();
  __m256i upWrong = _mm256_setzero_si256();
  for (std::int32_t offset = 0; offset <= span; offset += 8) {
    const __m256i inRange =
        _mm256_cmpgt_epi32(_mm256_add_epi32(last, _mm256_set1_epi32(1)), offsets);
    const __m256i exact = ExactStretch(offsets, exactScale);
    const __m256i viaDown = FastStretch(offsets, fastScale, down);
    const __m256i viaUp = FastStretch(offsets, fastScale, up);
    downWrong = _mm256_or_si256(downWrong,
                                _mm256_andnot_si256(_mm256_cmpeq_epi32(exact, viaDown), inRange));
    upWrong =
        _mm256_or_si256(upWrong, _mm256_andnot_si256(_mm256_cmpeq_epi32(exact, viaUp), inRange));
    offsets = _mm256_add_epi32(offsets, _mm256_set1_epi32(8));
  }
  if (_mm256_testz_si256(downWrong, downWrong)) return {true, 0.5f - quarterStep};
  if (_mm256_testz_si256(upWrong, upWrong)) return {true, 0.5f + quarterStep};
  return {};
}

// Stretches 16 values at a time; `stretch8` maps eight int32 offsets to eight results.
template <typename Stretch8>
VANTREL_AVX2_INLINE void StretchLoop(const std::int16_t* in, std::int32_t count, std::int16_t low,
                                     std::int16_t* out, std::int16_t* copy, std::int32_t& done,
                                     Stretch8 stretch8) {
  const __m256i lowValue = _mm256_set1_epi16(low);
  const __m256i zero = _mm256_setzero_si256();
  std::int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    // value - low is 0..65535: widen it as unsigned. unpack and pack both work within lanes, so
    // the results come back in their order.
    const __m256i offsets = _mm256_sub_epi16(Load(in + i), lowValue);
    const __m256i result = _mm256_packs_epi32(stretch8(_mm256_unpacklo_epi16(offsets, zero)),
                                              stretch8(_mm256_unpackhi_epi16(offsets, zero)));
    Store(out + i, result);
    if (copy) Store(copy + i, result);
  }
  done = i;
}

VANTREL_AVX2 void Stretch(const std::int16_t* in, std::int32_t count, std::int16_t low,
                          std::int16_t high, std::int16_t* out, std::int16_t* copy) {
  const std::int32_t span = high - low;
  const double scale = 511.0 / span;
  const FastForm fast = FindFastForm(span);
  std::int32_t done = 0;
  if (fast.Usable) {
    const __m256 fastScale = _mm256_set1_ps(static_cast<float>(scale));
    const __m256 bias = _mm256_set1_ps(fast.Bias);
    StretchLoop(in, count, low, out, copy, done, [&](__m256i offsets) VANTREL_AVX2 {
      return FastStretch(offsets, fastScale, bias);
    });
  } else {
    const __m256d exactScale = _mm256_set1_pd(scale);
    StretchLoop(in, count, low, out, copy, done,
                [&](__m256i offsets) VANTREL_AVX2 { return ExactStretch(offsets, exactScale); });
  }
  for (std::int32_t i = done; i < count; ++i) {
    const auto value = static_cast<std::int16_t>(RoundToInt32((in[i] - low) * scale));
    out[i] = value;
    if (copy) copy[i] = value;
  }
}

// ---- Grey rendering --------------------------------------------------------------------------

// 32 pixels at a time: 32 grey bytes, each spread to three bytes by in-lane shuffles.
template <bool TwoPictures>
VANTREL_AVX2 void GreyOf(const std::int16_t* plane, std::int32_t count, std::uint8_t* rgb,
                         std::uint8_t* copy) {
  // Bytes 0..15, 16..31 and 32..47 of the picture of 16 pixels: grey byte k goes to 3k..3k+2.
  const __m128i spread0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i spread1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i spread2 =
      _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  const __m256i spread01 = _mm256_setr_m128i(spread0, spread1);
  const __m256i spread20 = _mm256_setr_m128i(spread2, spread0);
  const __m256i spread12 = _mm256_setr_m128i(spread1, spread2);
  const __m256i lowByte = _mm256_set1_epi16(0xFF);
  std::int32_t i = 0;
  for (; i + 32 <= count; i += 32) {
    // The low byte of value >> 1 (masked first, so the packing never saturates).
    const __m256i a = _mm256_and_si256(_mm256_srai_epi16(Load(plane + i), 1), lowByte);
    const __m256i b = _mm256_and_si256(_mm256_srai_epi16(Load(plane + i + 16), 1), lowByte);
    // The packing interleaves the lanes' halves; the permutation restores pixel order.
    const __m256i grey = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    // 96 bytes: pixels 0..15 spread by 0 and 1, by 2 with pixels 16..31 by 0, those by 1 and 2.
    const __m256i out0 = _mm256_shuffle_epi8(_mm256_permute2x128_si256(grey, grey, 0x00), spread01);
    const __m256i out1 = _mm256_shuffle_epi8(grey, spread20);
    const __m256i out2 = _mm256_shuffle_epi8(_mm256_permute2x128_si256(grey, grey, 0x11), spread12);
    std::uint8_t* dest = rgb + 3 * i;
    Store(dest, out0);
    Store(dest + 32, out1);
    Store(dest + 64, out2);
    if constexpr (TwoPictures) {
      std::uint8_t* second = copy + 3 * i;
      Store(second, out0);
      Store(second + 32, out1);
      Store(second + 64, out2);
    }
  }
  for (; i < count; ++i) {
    const auto grey = static_cast<std::uint8_t>(plane[i] >> 1);
    rgb[3 * i] = grey;
    rgb[3 * i + 1] = grey;
    rgb[3 * i + 2] = grey;
    if constexpr (TwoPictures) {
      copy[3 * i] = grey;
      copy[3 * i + 1] = grey;
      copy[3 * i + 2] = grey;
    }
  }
}

VANTREL_AVX2 void Grey(const std::int16_t* plane, std::int32_t count, std::uint8_t* rgb,
                       std::uint8_t* copy) {
  if (copy) {
    GreyOf<true>(plane, count, rgb, copy);
  } else {
    GreyOf<false>(plane, count, rgb, nullptr);
  }
}

// ---- Foreground ------------------------------------------------------------------------------

constexpr std::int32_t VectorColumns = FrameWidth / 16 * 16;  // the rest of a row goes one by one

// |value - back| > ForegroundThreshold without 16-bit overflow: value above back + threshold or
// below back - threshold. A bound that saturates lies beyond every int16 value, which gives the
// right answer too.
VANTREL_AVX2_INLINE __m256i ForegroundMask(__m256i value, __m256i back) {
  const __m256i threshold = _mm256_set1_epi16(static_cast<std::int16_t>(ForegroundThreshold));
  return _mm256_or_si256(_mm256_cmpgt_epi16(value, _mm256_adds_epi16(back, threshold)),
                         _mm256_cmpgt_epi16(_mm256_subs_epi16(back, threshold), value));
}

inline bool IsForeground(std::int32_t value, std::int32_t back) {
  return std::abs(value - back) > ForegroundThreshold;
}

VANTREL_AVX2 ForegroundTotals ForegroundSums(const std::int16_t* plane,
                                             const std::int16_t* background) {
  // value * column goes through pmaddwd in 32-bit lanes. Columns are counted from the start of
  // a segment of at most 512, so a lane holds at most 32 * 2 * 32768 * 511 < 2^31.
  constexpr std::int32_t segmentColumns = 512;
  const __m256i ones = _mm256_set1_epi16(1);
  ForegroundTotals sums;
  for (std::int32_t r = 0; r < FrameHeight; ++r) {
    const std::int16_t* line = plane + r * FrameWidth;
    const std::int16_t* back = background + r * FrameWidth;
    std::int64_t rowSum = 0;
    for (std::int32_t start = 0; start < VectorColumns; start += segmentColumns) {
      const std::int32_t end = std::min(start + segmentColumns, VectorColumns);
      __m256i count = _mm256_setzero_si256();  // 16-bit lanes, at most 32 each
      __m256i sum = _mm256_setzero_si256();
      __m256i sumX = _mm256_setzero_si256();
      __m256i columns = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      for (std::int32_t c = start; c < end; c += 16) {
        const __m256i value = Load(line + c);
        const __m256i mask = ForegroundMask(value, Load(back + c));
        const __m256i kept = _mm256_and_si256(value, mask);
        count = _mm256_sub_epi16(count, mask);
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(kept, ones));
        sumX = _mm256_add_epi32(sumX, _mm256_madd_epi16(kept, columns));
        columns = _mm256_add_epi16(columns, _mm256_set1_epi16(16));
      }
      const std::int64_t segmentSum = SumLanes32(sum);
      rowSum += segmentSum;
      sums.SumX += SumLanes32(sumX) + segmentSum * start;
      sums.Count += SumLanes32(_mm256_madd_epi16(count, ones));
    }
    for (std::int32_t c = VectorColumns; c < FrameWidth; ++c) {
      if (IsForeground(line[c], back[c])) {
        ++sums.Count;
        rowSum += line[c];
        sums.SumX += std::int64_t{line[c]} * c;
      }
    }
    sums.Sum += rowSum;
    sums.SumY += rowSum * r;
  }
  return sums;
}

// Counts the lanes of `counted` (0 or -1 per 16-bit lane) of the 16 pixels from column `column`
// into the histogram row that starts at `bins` (the bins of this row's distance). Along a
// row the distance to the centre column rises one per column on either side of it, so a vector
// entirely right of the centre adds to 16 consecutive bins and one entirely left of it to 16
// consecutive bins in reverse order.
VANTREL_AVX2_INLINE void CountRowDistances(std::int16_t* bins, std::int32_t column,
                                           std::int32_t centreColumn, __m256i counted) {
  if (_mm256_testz_si256(counted, counted)) return;
  if (column >= centreColumn) {
    std::int16_t* slice = bins + (column - centreColumn);
    Store(slice, _mm256_sub_epi16(Load(slice), counted));
  } else if (column + 15 < centreColumn) {
    const __m256i reverseWords =
        BothLanes(_mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1));
    const __m256i reversed =
        _mm256_permute4x64_epi64(_mm256_shuffle_epi8(counted, reverseWords), 0x4E);
    std::int16_t* slice = bins + (centreColumn - column - 15);
    Store(slice, _mm256_sub_epi16(Load(slice), reversed));
  } else {
    const auto lanes = static_cast<std::uint32_t>(_mm256_movemask_epi8(counted));
    for (std::int32_t k = 0; k < 16; ++k) {
      if (lanes >> (2 * k) & 1u) ++bins[std::abs(centreColumn - (column + k))];
    }
  }
}

// floor((back + next) / 2) without 16-bit overflow.
VANTREL_AVX2_INLINE __m256i Average(__m256i back, __m256i next) {
  return _mm256_add_epi16(_mm256_add_epi16(_mm256_srai_epi16(back, 1), _mm256_srai_epi16(next, 1)),
                          _mm256_and_si256(_mm256_and_si256(back, next), _mm256_set1_epi16(1)));
}

// One bit per 16-bit lane of a mask (0 or -1 per lane), lane k in bit k.
VANTREL_AVX2_INLINE std::uint16_t LaneBits(__m256i mask) {
  // Packing to bytes interleaves the lanes' halves; the permutation restores their order.
  const __m256i bytes =
      _mm256_permute4x64_epi64(_mm256_packs_epi16(mask, _mm256_setzero_si256()), 0xD8);
  return static_cast<std::uint16_t>(_mm256_movemask_epi8(bytes));
}

VANTREL_AVX2 ForegroundTotals ForegroundPass(std::int16_t* plane, std::int16_t* background,
                                             const std::int16_t* stretched, std::uint16_t* marks,
                                             std::int32_t firstRow, std::int32_t rows) {
  // As in ForegroundSums: value * column in 32-bit lanes, columns counted from the start of a
  // segment of at most 512.
  constexpr std::int32_t segmentColumns = 512;
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  ForegroundTotals sums;
  for (std::int32_t r = firstRow; r < firstRow + rows; ++r) {
    std::int16_t* line = plane + r * FrameWidth;
    std::int16_t* back = background + r * FrameWidth;
    const std::int16_t* source = stretched + r * FrameWidth;
    std::uint16_t* rowMarks = marks + r * MarkRowElements;
    std::int64_t rowSum = 0;
    for (std::int32_t start = 0; start < VectorColumns; start += segmentColumns) {
      const std::int32_t end = std::min(start + segmentColumns, VectorColumns);
      __m256i count = _mm256_setzero_si256();  // 16-bit lanes, at most 32 each
      __m256i sum = _mm256_setzero_si256();
      __m256i sumX = _mm256_setzero_si256();
      __m256i columns = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      for (std::int32_t c = start; c < end; c += 16) {
        const __m256i value = Load(line + c);
        const __m256i backValue = Load(back + c);
        const __m256i next = Load(source + c);
        const __m256i mask = ForegroundMask(value, backValue);
        const __m256i kept = _mm256_and_si256(value, mask);
        count = _mm256_sub_epi16(count, mask);
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(kept, ones));
        sumX = _mm256_add_epi32(sumX, _mm256_madd_epi16(kept, columns));
        columns = _mm256_add_epi16(columns, _mm256_set1_epi16(16));
        rowMarks[c / 16] = LaneBits(_mm256_andnot_si256(_mm256_cmpeq_epi16(value, zero), mask));
        Store(back + c, Average(backValue, next));
        // A plane that already holds the stretched values (as after the stretch) is not written.
        const __m256i changed = _mm256_xor_si256(value, next);
        if (!_mm256_testz_si256(changed, changed)) Store(line + c, next);
      }
      const std::int64_t segmentSum = SumLanes32(sum);
      rowSum += segmentSum;
      sums.SumX += SumLanes32(sumX) + segmentSum * start;
      sums.Count += SumLanes32(_mm256_madd_epi16(count, ones));
    }
    if (VectorColumns < FrameWidth) rowMarks[VectorColumns / 16] = 0;
    for (std::int32_t c = VectorColumns; c < FrameWidth; ++c) {
      if (IsForeground(line[c], back[c])) {
        ++sums.Count;
        rowSum += line[c];
        sums.SumX += std::int64_t{line[c]} * c;
        if (line[c] != 0) {
          rowMarks[c / 16] = static_cast<std::uint16_t>(rowMarks[c / 16] | 1u << c % 16);
        }
      }
      back[c] = static_cast<std::int16_t>((back[c] + source[c]) >> 1);
      line[c] = source[c];
    }
    sums.Sum += rowSum;
    sums.SumY += rowSum * r;
  }
  return sums;
}

VANTREL_AVX2 void CountDistances(const std::uint16_t* marks, std::int32_t centreColumn,
                                 std::int32_t centreRow, std::int16_t* histogram) {
  // The vector counting needs the centre inside the frame; elsewhere pixels are counted one by
  // one, exactly as in the portable build.
  const bool centreInside =
      centreColumn >= 0 && centreColumn < FrameWidth && centreRow >= 0 && centreRow < FrameHeight;
  const __m256i laneBit = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096,
                                            8192, 16384, -32768);
  for (std::int32_t r = 0; r < FrameHeight; ++r) {
    const std::int32_t rowDistance = std::abs(centreRow - r);
    const std::uint16_t* rowMarks = marks + r * MarkRowElements;
    for (std::int32_t c = 0; c < FrameWidth; c += 16) {
      const std::uint32_t bits = rowMarks[c / 16];
      if (bits == 0) continue;
      if (centreInside && c < VectorColumns) {
        const __m256i counted = _mm256_cmpeq_epi16(
            _mm256_and_si256(_mm256_set1_epi16(static_cast<std::int16_t>(bits)), laneBit), laneBit);
        CountRowDistances(histogram + rowDistance, c, centreColumn, counted);
      } else {
        for (std::int32_t k = 0; k < 16 && c + k < FrameWidth; ++k) {
          if (bits >> k & 1u) ++histogram[std::abs(centreColumn - (c + k)) + rowDistance];
        }
      }
    }
  }
}

// ---- Template search -------------------------------------------------------------------------
//
// |t - w| = t + w - 2 min(t, w), so a window's sum of absolute differences is the template's sum
// plus the window's sum minus twice the sum of min(t, w). The window sums come cheaply from
// running column sums; the sums of minima take one vpminsw and one vpaddw per template pixel for
// 16 candidate columns. They are gathered in 16-bit lanes, flushed into 32-bit lanes before they
// can overflow, which needs every value >= 0. All sums are taken modulo 2^32; the result is
// exact whenever the true sum fits an int32.

constexpr std::int32_t ScoreLanes = 16;
// Candidate rows scored together: 7 rows x 2 column groups of accumulators, the template
// pixel and one scratch register fill the 16 ymm registers.
constexpr std::int32_t RowsPerPass = 7;

// Sums of min(template, window) for Rows candidate rows and Groups groups of 16 candidate
// columns. `windows` points at the top row and left column of the first candidate, groups
// start `groupColumns` further right; sums[(row * Groups + group) * 16 + lane].
template <int Rows, int Groups>
VANTREL_AVX2 void MinimumSums(const std::int16_t* windows, const std::int16_t* templ,
                              std::int32_t width, std::int32_t height,
                              const std::int32_t* groupColumns, std::int32_t flushSteps,
                              std::uint32_t* sums) {
  __m256i wide[Rows][Groups][2];
  __m256i narrow[Rows][Groups];
  for (int r = 0; r < Rows; ++r) {
    for (int g = 0; g < Groups; ++g) {
      wide[r][g][0] = wide[r][g][1] = narrow[r][g] = _mm256_setzero_si256();
    }
  }
  const auto flush = [&]() VANTREL_AVX2 {
    for (int r = 0; r < Rows; ++r) {
      for (int g = 0; g < Groups; ++g) {
        const __m256i n = narrow[r][g];
        wide[r][g][0] =
            _mm256_add_epi32(wide[r][g][0], _mm256_cvtepu16_epi32(_mm256_castsi256_si128(n)));
        wide[r][g][1] =
            _mm256_add_epi32(wide[r][g][1], _mm256_cvtepu16_epi32(_mm256_extracti128_si256(n, 1)));
        narrow[r][g] = _mm256_setzero_si256();
      }
    }
  };
  std::int32_t stepsLeft = flushSteps;
  for (std::int32_t i = 0; i < height; ++i) {
    const std::int16_t* templateRow = templ + i * FrameWidth;
    const std::int16_t* groupStart[Groups];
    for (int g = 0; g < Groups; ++g) groupStart[g] = windows + i * FrameWidth + groupColumns[g];
    for (std::int32_t j = 0; j < width;) {
      const std::int32_t end = j + std::min(width - j, stepsLeft);
      stepsLeft -= end - j;
      for (; j < end; ++j) {
        const __m256i t = _mm256_set1_epi16(templateRow[j]);
        for (int r = 0; r < Rows; ++r) {
          for (int g = 0; g < Groups; ++g) {
            const __m256i w = Load(groupStart[g] + r * FrameWidth + j);
            narrow[r][g] = _mm256_add_epi16(narrow[r][g], _mm256_min_epi16(t, w));
          }
        }
      }
      if (stepsLeft == 0) {
        flush();
        stepsLeft = flushSteps;
      }
    }
  }
  flush();
  for (int r = 0; r < Rows; ++r) {
    for (int g = 0; g < Groups; ++g) {
      Store(sums + (r * Groups + g) * ScoreLanes, wide[r][g][0]);
      Store(sums + (r * Groups + g) * ScoreLanes + 8, wide[r][g][1]);
    }
  }
}

template <int Groups>
VANTREL_AVX2 void MinimumSumsForRows(std::int32_t rows, const std::int16_t* windows,
                                     const std::int16_t* templ, std::int32_t width,
                                     std::int32_t height, const std::int32_t* groupColumns,
                                     std::int32_t flushSteps, std::uint32_t* sums) {
  switch (rows) {
    case 1:
      return MinimumSums<1, Groups>(windows, templ, width, height, groupColumns, flushSteps, sums);
    case 2:
      return MinimumSums<2, Groups>(windows, templ, width, height, groupColumns, flushSteps, sums);
    case 3:
      return MinimumSums<3, Groups>(windows, templ, width, height, groupColumns, flushSteps, sums);
    case 4:
      return MinimumSums<4, Groups>(windows, templ, width, height, groupColumns, flushSteps, sums);
    case 5:
      return MinimumSums<5, Groups>(windows, templ, width, height, groupColumns, flushSteps, sums);
    case 6:
      return MinimumSums<6, Groups>(windows, templ, width, height, groupColumns, flushSteps, sums);
    default:
      return MinimumSums<7, Groups>(windows, templ, width, height, groupColumns, flushSteps, sums);
  }
}

VANTREL_AVX2 void TemplateScores(const std::int16_t* plane, const std::int16_t* templ,
                                 std::int32_t width, std::int32_t height, std::int32_t firstColumn,
                                 std::int32_t columns, std::int32_t firstRow, std::int32_t rows,
                                 std::int32_t* scores) {
  const std::int32_t regionColumns = columns + width - 1;
  const std::int16_t* region = plane + firstRow * FrameWidth + firstColumn;

  // Candidate columns go in groups of 16; a last partial group is moved left over its
  // neighbour. Fewer than 16 columns take one group that reads past the last candidate, when
  // that stays inside the plane.
  std::array<std::int32_t, FrameWidth / ScoreLanes + 2> groupColumns;
  std::int32_t groups = 0;
  if (columns >= ScoreLanes) {
    for (std::int32_t c = 0; c + ScoreLanes <= columns; c += ScoreLanes) groupColumns[groups++] = c;
    if (columns % ScoreLanes != 0) groupColumns[groups++] = columns - ScoreLanes;
  } else {
    const std::int64_t lastRead = std::int64_t{firstRow + rows + height - 2} * FrameWidth +
                                  firstColumn + ScoreLanes + width - 2;
    if (lastRead < FramePixels) groupColumns[groups++] = 0;
  }

  // The values involved: the template and every window.
  std::int16_t least = std::numeric_limits<std::int16_t>::max();
  std::int16_t greatest = std::numeric_limits<std::int16_t>::min();
  std::uint32_t templateSum = 0;
  for (std::int32_t i = 0; i < height; ++i) {
    for (std::int32_t j = 0; j < width; ++j) {
      const std::int16_t value = templ[i * FrameWidth + j];
      least = std::min(least, value);
      greatest = std::max(greatest, value);
      templateSum += static_cast<std::uint32_t>(value);
    }
  }
  for (std::int32_t i = 0; i < rows + height - 1; ++i) {
    for (std::int32_t j = 0; j < regionColumns; ++j) {
      least = std::min(least, region[i * FrameWidth + j]);
      greatest = std::max(greatest, region[i * FrameWidth + j]);
    }
  }
  if (least < 0 || groups == 0) {
    PortableKernels().TemplateScores(plane, templ, width, height, firstColumn, columns, firstRow,
                                     rows, scores);
    return;
  }
  // Template pixels per flush: each adds at most `greatest` to a 16-bit lane.
  const std::int32_t flushSteps =
      greatest == 0 ? std::numeric_limits<std::int32_t>::max() : 65535 / greatest;

  // columnSums[j]: the sum of `height` values of region column j from the current candidate row.
  std::array<std::uint32_t, FrameWidth> columnSums{};
  for (std::int32_t i = 0; i < height; ++i) {
    for (std::int32_t j = 0; j < regionColumns; ++j) {
      columnSums[j] += static_cast<std::uint32_t>(region[i * FrameWidth + j]);
    }
  }

  // The sums of minima of one pass, per row for every candidate column (and the lanes a group
  // of fewer than 16 columns reads past them).
  std::array<std::uint32_t, RowsPerPass * 2 * ScoreLanes> groupSums;
  std::array<std::uint32_t, (FrameWidth + ScoreLanes) * RowsPerPass> minimumSums;
  for (std::int32_t firstPassRow = 0; firstPassRow < rows; firstPassRow += RowsPerPass) {
    const std::int32_t passRows = std::min(RowsPerPass, rows - firstPassRow);
    const std::int16_t* windows = region + firstPassRow * FrameWidth;
    for (std::int32_t g = 0; g < groups; g += 2) {
      const std::int32_t passGroups = std::min(2, groups - g);
      if (passGroups == 2) {
        MinimumSumsForRows<2>(passRows, windows, templ, width, height, &groupColumns[g], flushSteps,
                              groupSums.data());
      } else {
        MinimumSumsForRows<1>(passRows, windows, templ, width, height, &groupColumns[g], flushSteps,
                              groupSums.data());
      }
      for (std::int32_t r = 0; r < passRows; ++r) {
        for (std::int32_t k = 0; k < passGroups; ++k) {
          std::copy_n(&groupSums[(r * passGroups + k) * ScoreLanes], ScoreLanes,
                      &minimumSums[r * (FrameWidth + ScoreLanes) + groupColumns[g + k]]);
        }
      }
    }
    for (std::int32_t r = 0; r < passRows; ++r) {
      const std::int32_t row = firstPassRow + r;
      if (row > 0) {  // slide the column sums up by one row
        const std::int16_t* leaving = region + (row - 1) * FrameWidth;
        const std::int16_t* entering = region + (row - 1 + height) * FrameWidth;
        for (std::int32_t j = 0; j < regionColumns; ++j) {
          columnSums[j] +=
              static_cast<std::uint32_t>(entering[j]) - static_cast<std::uint32_t>(leaving[j]);
        }
      }
      std::uint32_t windowSum = 0;
      for (std::int32_t j = 0; j < width; ++j) windowSum += columnSums[j];
      const std::uint32_t* minimum = &minimumSums[r * (FrameWidth + ScoreLanes)];
      for (std::int32_t c = 0; c < columns; ++c) {
        if (c > 0) windowSum += columnSums[c + width - 1] - columnSums[c - 1];
        scores[row * columns + c] =
            static_cast<std::int32_t>(templateSum + windowSum - 2u * minimum[c]);
      }
    }
  }
}

}  // namespace

const KernelTable* Avx2Kernels() {
  static constexpr KernelTable avx2 = {"avx2",         IntensityRange, Stretch,
                                       Grey,           ForegroundSums, ForegroundPass,
                                       CountDistances, TemplateScores};
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &avx2 : nullptr;
}

}  // namespace vantrel::kernels

#else  // not x86-64 with GCC or Clang

namespace vantrel::kernels {
const KernelTable* Avx2Kernels() { return nullptr; }
}  // namespace vantrel::kernels

#endif
