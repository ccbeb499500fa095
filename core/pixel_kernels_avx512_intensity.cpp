// The AVX-512 intensity and grey rendering. The trick: VBMI's two-register byte permutation
// (vpermt2b) gathers the green and red bytes of 32 pixels into 16-bit lanes, and spreads one grey
// byte to the three bytes of a pixel, so 64 pixels take a few shuffles instead of the AVX2 build's
// unpacking. Only processors with VBMI use these; the others keep the AVX2 ones.
#include "core/pixel_kernels_avx512.h"

#if VANTREL_AVX512_BUILD

#include <cstdint>

namespace vantrel::kernels::avx512 {
namespace {

// Byte indices into 128 bytes of pixels (two registers) that put the (green, red) pair of
// pixel k into 16-bit lane k, for the 32 pixels from byte `first`.
VANTREL_AVX512_VBMI __m512i PairIndices(std::int32_t first) {
  alignas(64) std::uint8_t indices[64];
  for (std::int32_t k = 0; k < 32; ++k) {
    indices[2 * k] = static_cast<std::uint8_t>(first + 3 * k + 1);
    indices[2 * k + 1] = static_cast<std::uint8_t>(first + 3 * k + 2);
  }
  return _mm512_load_si512(indices);
}

}  // namespace

// 64 pixels (192 bytes) at a time: pixels 0..31 lie in the first two registers, pixels 32..63
// (from byte 96) in the last two.
VANTREL_AVX512_VBMI void IntensityRange(const std::uint8_t* rgb, std::int32_t count,
                                        std::int16_t* plane, std::int16_t& low,
                                        std::int16_t& high) {
  const __m512i firstPairs = PairIndices(0);
  const __m512i secondPairs = PairIndices(96 - 64);
  const __m512i ones = _mm512_set1_epi8(1);
  __m512i least = _mm512_set1_epi16(510);  // green + red lies in 0..510
  __m512i greatest = _mm512_setzero_si512();
  std::int32_t i = 0;
  for (; i + 64 <= count; i += 64) {
    const std::uint8_t* p = rgb + 3 * i;
    const __m512i a = _mm512_loadu_si512(p);
    const __m512i b = _mm512_loadu_si512(p + 64);
    const __m512i c = _mm512_loadu_si512(p + 128);
    const __m512i first = _mm512_maddubs_epi16(_mm512_permutex2var_epi8(a, firstPairs, b), ones);
    const __m512i second = _mm512_maddubs_epi16(_mm512_permutex2var_epi8(b, secondPairs, c), ones);
    least = _mm512_min_epi16(least, _mm512_min_epi16(first, second));
    greatest = _mm512_max_epi16(greatest, _mm512_max_epi16(first, second));
    _mm512_storeu_si512(plane + i, first);
    _mm512_storeu_si512(plane + i + 32, second);
  }
  const __m512i leastWide =
      _mm512_min_epi32(_mm512_cvtepi16_epi32(_mm512_castsi512_si256(least)),
                       _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(least, 1)));
  const __m512i greatestWide =
      _mm512_max_epi32(_mm512_cvtepi16_epi32(_mm512_castsi512_si256(greatest)),
                       _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(greatest, 1)));
  auto leastValue = static_cast<std::int16_t>(_mm512_reduce_min_epi32(leastWide));
  auto greatestValue = static_cast<std::int16_t>(_mm512_reduce_max_epi32(greatestWide));
  for (; i < count; ++i) {
    const auto value = static_cast<std::int16_t>(rgb[3 * i + 1] + rgb[3 * i + 2]);
    plane[i] = value;
    leastValue = std::min(leastValue, value);
    greatestValue = std::max(greatestValue, value);
  }
  low = leastValue;
  high = greatestValue;
}

namespace {

// Byte indices that repeat byte k / 3 of 64 bytes, for output bytes `first`..`first` + 63.
VANTREL_AVX512_VBMI __m512i SpreadIndices(std::int32_t first) {
  alignas(64) std::uint8_t indices[64];
  for (std::int32_t k = 0; k < 64; ++k) indices[k] = static_cast<std::uint8_t>((first + k) / 3);
  return _mm512_load_si512(indices);
}

// 64 pixels at a time: the low bytes of value >> 1 gathered into one register and each spread
// to three bytes.
template <bool TwoPictures>
VANTREL_AVX512_VBMI void GreyOf(const std::int16_t* plane, std::int32_t count, std::uint8_t* rgb,
                                std::uint8_t* copy) {
  alignas(64) std::uint8_t evenBytes[64];
  for (std::int32_t k = 0; k < 64; ++k) evenBytes[k] = static_cast<std::uint8_t>(2 * k);
  const __m512i lowBytes = _mm512_load_si512(evenBytes);
  const __m512i spread0 = SpreadIndices(0);
  const __m512i spread1 = SpreadIndices(64);
  const __m512i spread2 = SpreadIndices(128);
  std::int32_t i = 0;
  for (; i + 64 <= count; i += 64) {
    const __m512i a = _mm512_srai_epi16(_mm512_loadu_si512(plane + i), 1);
    const __m512i b = _mm512_srai_epi16(_mm512_loadu_si512(plane + i + 32), 1);
    const __m512i grey = _mm512_permutex2var_epi8(a, lowBytes, b);
    const __m512i out0 = _mm512_permutexvar_epi8(spread0, grey);
    const __m512i out1 = _mm512_permutexvar_epi8(spread1, grey);
    const __m512i out2 = _mm512_permutexvar_epi8(spread2, grey);
    std::uint8_t* dest = rgb + 3 * i;
    _mm512_storeu_si512(dest, out0);
    _mm512_storeu_si512(dest + 64, out1);
    _mm512_storeu_si512(dest + 128, out2);
    if constexpr (TwoPictures) {
      std::uint8_t* second = copy + 3 * i;
      _mm512_storeu_si512(second, out0);
      _mm512_storeu_si512(second + 64, out1);
      _mm512_storeu_si512(second + 128, out2);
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

}  // namespace

VANTREL_AVX512_VBMI void Grey(const std::int16_t* plane, std::int32_t count, std::uint8_t* rgb,
                              std::uint8_t* copy) {
  if (copy) {
    GreyOf<true>(plane, count, rgb, copy);
  } else {
    GreyOf<false>(plane, count, rgb, nullptr);
  }
}

}  // namespace vantrel::kernels::avx512

#endif
