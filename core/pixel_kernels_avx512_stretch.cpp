// The AVX-512 contrast stretch. The trick: the exact stretch rounds offset * scale in double
// precision; a single-precision fused multiply-add with a bias just off 0.5, then truncation, gives
// the same values at twice the width, provided it is checked against the exact form for every
// offset of the frame first (FindFastBias). Spans with no such bias go to the AVX2 build.
#include "core/pixel_kernels_avx512.h"

#if VANTREL_AVX512_BUILD

#include <cstdint>

namespace vantrel::kernels::avx512 {
namespace {

// The stretch as defined, in double precision: offset * scale rounded half to even (the
// rounding instruction's own mode). Offsets 0..65535 in int32 lanes.
VANTREL_AVX512_INLINE __m512i ExactStretch(__m512i offsets, __m512d scale) {
  constexpr int nearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  const __m512d low = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(offsets)), scale);
  const __m512d high =
      _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(offsets, 1)), scale);
  return _mm512_inserti64x4(
      _mm512_castsi256_si512(_mm512_cvtpd_epi32(_mm512_roundscale_pd(low, nearest))),
      _mm512_cvtpd_epi32(_mm512_roundscale_pd(high, nearest)), 1);
}

// A cheaper form in single precision: trunc(fma(offset, scale, bias)). It equals the exact
// stretch away from halves; a bias a little below or above 0.5 sends every exact half down or
// up. Used only after checking it against ExactStretch for every offset of the frame.
VANTREL_AVX512_INLINE __m512i FastStretch(__m512i offsets, __m512 scale, __m512 bias) {
  return _mm512_cvttps_epi32(_mm512_fmadd_ps(_mm512_cvtepi32_ps(offsets), scale, bias));
}

// The bias with which FastStretch equals ExactStretch for every offset 0..span; false when
// there is none (or the span is too wide to check).
VANTREL_AVX512 bool FindFastBias(std::int32_t span, float& bias) {
  // The check costs span / 16 steps; wide spans only come from planes that are not intensities.
  constexpr std::int32_t longestCheckedSpan = 4096;
  if (span > longestCheckedSpan) return false;
  const __m512d exactScale = _mm512_set1_pd(511.0 / span);
  const __m512 fastScale = _mm512_set1_ps(static_cast<float>(511.0 / span));
  const float quarterStep = 0.25f / static_cast<float>(span);
  const __m512 down = _mm512_set1_ps(0.5f - quarterStep);
  const __m512 up = _mm512_set1_ps(0.5f + quarterStep);
  __m512i offsets = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __mmask16 downWrong = 0;
  __mmask16 upWrong = 0;
  for (std::int32_t offset = 0; offset <= span; offset += 16) {
    const __mmask16 inRange = _mm512_cmple_epi32_mask(offsets, _mm512_set1_epi32(span));
    const __m512i exact = ExactStretch(offsets, exactScale);
    downWrong |=
        _mm512_mask_cmpneq_epi32_mask(inRange, exact, FastStretch(offsets, fastScale, down));
    upWrong |= _mm512_mask_cmpneq_epi32_mask(inRange, exact, FastStretch(offsets, fastScale, up));
    offsets = _mm512_add_epi32(offsets, _mm512_set1_epi32(16));
  }
  if (downWrong == 0) {
    bias = 0.5f - quarterStep;
    return true;
  }
  if (upWrong == 0) {
    bias = 0.5f + quarterStep;
    return true;
  }
  return false;
}

}  // namespace

// 32 values at a time through FastStretch; spans without a fast form go to the AVX2 build.
VANTREL_AVX512 void Stretch(const std::int16_t* in, std::int32_t count, std::int16_t low,
                            std::int16_t high, std::int16_t* out, std::int16_t* copy) {
  const std::int32_t span = high - low;
  float fastBias = 0.5f;
  if (!FindFastBias(span, fastBias)) {
    Avx2Kernels()->Stretch(in, count, low, high, out, copy);
    return;
  }
  const __m512 scale = _mm512_set1_ps(static_cast<float>(511.0 / span));
  const __m512 bias = _mm512_set1_ps(fastBias);
  const __m512i lowValue = _mm512_set1_epi16(low);
  const __m512i zero = _mm512_setzero_si512();
  const bool prefetch = PrefetchLargePlanes && count >= FramePixels;
  constexpr std::int32_t prefetchDistance = PrefetchRows * FrameWidth;
  for (std::int32_t i = 0; i < count; i += 32) {
    const __mmask32 lanes = FirstLanes32(count - i);
    if (prefetch && i + prefetchDistance < count) {
      Prefetch(in + i + prefetchDistance);
      if (copy) Prefetch(copy + i + prefetchDistance);
    }
    // value - low is 0..65535: widen it as unsigned. unpack and pack both work within 128-bit
    // lanes, so the results come back in their order.
    const __m512i offsets = _mm512_sub_epi16(Load16(in + i, lanes), lowValue);
    const __m512i result =
        _mm512_packs_epi32(FastStretch(_mm512_unpacklo_epi16(offsets, zero), scale, bias),
                           FastStretch(_mm512_unpackhi_epi16(offsets, zero), scale, bias));
    _mm512_mask_storeu_epi16(out + i, lanes, result);
    if (copy) _mm512_mask_storeu_epi16(copy + i, lanes, result);
  }
}

}  // namespace vantrel::kernels::avx512

#endif
