// The AVX-512 build of the pixel kernels, one file per kernel (pixel_kernels_avx512_*.cpp), and
// what they share: the target attributes and the lane helpers. As in the AVX2 build, every
// function carries its own target attribute and runs only after __builtin_cpu_supports has said
// yes (Avx512Kernels in pixel_kernels_avx512.cpp chooses them); kernels that gain nothing from the
// wider registers stay the AVX2 ones, and so do those that need VBMI or VNNI on a processor
// without them.
#pragma once

#include "core/pixel_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define VANTREL_AVX512_BUILD 1

// GCC 12's AVX-512 intrinsics start some results from _mm512_undefined_*(), which its own
// uninitialised-use analysis then reports wherever they are inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <cstdint>

#define VANTREL_AVX512 __attribute__((target("avx2,popcnt,avx512f,avx512bw,avx512vl,avx512dq")))
#define VANTREL_AVX512_INLINE \
  __attribute__((target("avx2,popcnt,avx512f,avx512bw,avx512vl,avx512dq"), always_inline)) inline
#define VANTREL_AVX512_VBMI \
  __attribute__((target("avx2,popcnt,avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi")))
#define VANTREL_AVX512_VNNI \
  __attribute__((target("avx2,popcnt,avx512f,avx512bw,avx512vl,avx512dq,avx512vnni")))

namespace vantrel::kernels::avx512 {

// The kernels, each with the signature of its KernelTable entry.
// (The declarations carry the definitions' target attributes: for GCC, a declaration without
// them would name another version of the function.)
VANTREL_AVX512_VBMI void IntensityRange(const std::uint8_t* rgb, std::int32_t count,
                                        std::int16_t* plane, std::int16_t& low, std::int16_t& high);
VANTREL_AVX512_VBMI void Grey(const std::int16_t* plane, std::int32_t count, std::uint8_t* rgb,
                              std::uint8_t* copy);
VANTREL_AVX512 void Stretch(const std::int16_t* in, std::int32_t count, std::int16_t low,
                            std::int16_t high, std::int16_t* out, std::int16_t* copy);
VANTREL_AVX512_VNNI ForegroundTotals ForegroundPass(std::int16_t* plane, std::int16_t* background,
                                                    const std::int16_t* stretched,
                                                    std::uint16_t* marks, std::int32_t firstRow,
                                                    std::int32_t rows);
VANTREL_AVX512_VBMI void CountDistances(const std::uint16_t* marks, std::int32_t centreColumn,
                                        std::int32_t centreRow, std::int16_t* histogram);
VANTREL_AVX512 void TemplateScores(const std::int16_t* plane, const std::int16_t* templ,
                                   std::int32_t width, std::int32_t height,
                                   std::int32_t firstColumn, std::int32_t columns,
                                   std::int32_t firstRow, std::int32_t rows, std::int32_t* scores);

// Lanes [0, count) of 32 16-bit lanes.
VANTREL_AVX512_INLINE __mmask32 FirstLanes32(std::int32_t count) {
  if (count <= 0) return 0;
  return count >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((1u << count) - 1u);
}

// Lanes [0, count) of 64 8-bit lanes.
VANTREL_AVX512_INLINE __mmask64 FirstLanes64(std::int32_t count) {
  if (count <= 0) return 0;
  return count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
}

VANTREL_AVX512_INLINE __m512i Load16(const std::int16_t* p, __mmask32 lanes) {
  return _mm512_maskz_loadu_epi16(lanes, p);
}

// Planes larger than a core's share of the second-level cache stream in from further away, and
// passes over several of them at once (the stretch, the foreground) outrun the processor's own
// prefetching: the rows a few ahead are asked for explicitly. Smaller planes are near enough
// without.
constexpr bool PrefetchLargePlanes = sizeof(FramePlane) > 512 * 1024;
constexpr std::int32_t PrefetchRows = 4;

VANTREL_AVX512_INLINE void Prefetch(const std::int16_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
}

}  // namespace vantrel::kernels::avx512

#else
#define VANTREL_AVX512_BUILD 0
#endif
