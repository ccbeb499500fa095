/*
 * Packs picture rows tightly, either by copying them whole or by dropping every fourth byte of
 * four-byte pixels. For the latter, the processor is asked once which byte shuffles it has, and
 * the widest one is used for each row. The vector loops stop short of the row's end and leave the
 * remaining pixels to the portable loop, so no store passes the end of the destination row.
 */
#include "platform/frame_copy.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VANTREL_X86_PACKING 1
#endif

namespace vantrel {

namespace {

// Four bytes a pixel, the fourth overwritten by the next pixel: one load and one store each.
void PackRowPortable(const std::uint8_t* from, std::uint8_t* to, std::size_t width, std::size_t x) {
  // The last pixel is left out because its four-byte store would end one byte past the row: at
  // width 2, pixel 1 would write bytes 3 to 6 of a 6-byte row.
  for (; x + 1 < width; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, from + 4 * x, 4);
    std::memcpy(to + 3 * x, &pixel, 4);
  }
  if (x < width) std::memcpy(to + 3 * x, from + 4 * x, 3);
}

#ifdef VANTREL_X86_PACKING
// Four pixels a step: 16 bytes in, 12 kept. Each 16-byte store reaches 4 bytes into the next
// step's place, so the steps stop where a store would pass the row's end; the plain loop ends
// the row.
__attribute__((target("ssse3"))) void PackRowSsse3(const std::uint8_t* from, std::uint8_t* to,
                                                   std::size_t width) {
  // An index of -1 makes the shuffle write a zero; those four bytes are overwritten by the next
  // step or by the portable loop.
  const __m128i keepThree = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  std::size_t x = 0;
  // A 16-byte store needs room for six pixels (18 bytes). At width 10 the steps start at 0 and 4,
  // the second writing bytes 12 to 27 of 30, and pixels 8 and 9 are left to the portable loop.
  for (; x + 6 <= width; x += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * x), _mm_shuffle_epi8(pixels, keepThree));
  }
  PackRowPortable(from, to, width, x);
}

// Eight pixels a step: each lane is shuffled like the SSSE3 step, then the two lanes' 12 bytes
// are joined into 24.
__attribute__((target("avx2"))) void PackRowAvx2(const std::uint8_t* from, std::uint8_t* to,
                                                 std::size_t width) {
  const __m256i keepThree =
      _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                       9, 10, 12, 13, 14, -1, -1, -1, -1);
  // The shuffle works within each 16-byte lane, so the kept bytes lie in 32-bit words 0 to 2 and 4
  // to 6. This order closes the gap at word 3 and fills the end with word 7, which is zero.
  const __m256i joinLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  std::size_t x = 0;
  // A 32-byte store needs room for eleven pixels (33 bytes). At width 20 the steps start at 0 and
  // 8, and pixels 16 to 19 are left over.
  for (; x + 11 <= width; x += 8) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 4 * x));
    const __m256i packed =
        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, keepThree), joinLanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 3 * x), packed);
  }
  PackRowPortable(from, to, width, x);
}
#endif

bool Runs(PixelPacking packing) {
#ifdef VANTREL_X86_PACKING
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return packing == PixelPacking::Portable || (packing == PixelPacking::Ssse3 && ssse3) ||
         (packing == PixelPacking::Avx2 && avx2);
#else
  return packing == PixelPacking::Portable;
#endif
}

}  // namespace

void CopyPackedRows(const std::uint8_t* source, std::size_t sourceStride, std::size_t rowBytes,
                    std::size_t rows, std::uint8_t* destination) {
  // Without padding the picture is one block, so a single copy does.
  if (sourceStride == rowBytes) {
    std::memcpy(destination, source, rows * rowBytes);
    return;
  }
  for (std::size_t r = 0; r < rows; ++r) {
    std::memcpy(destination + r * rowBytes, source + r * sourceStride, rowBytes);
  }
}

bool PackingRuns(PixelPacking packing) { return Runs(packing); }

void CopyPaddedPixelRows(const std::uint8_t* source, std::size_t sourceStride, std::size_t width,
                         std::size_t rows, std::uint8_t* destination) {
  static const PixelPacking fastest = Runs(PixelPacking::Avx2)    ? PixelPacking::Avx2
                                      : Runs(PixelPacking::Ssse3) ? PixelPacking::Ssse3
                                                                  : PixelPacking::Portable;
  CopyPaddedPixelRows(source, sourceStride, width, rows, destination, fastest);
}

void CopyPaddedPixelRows(const std::uint8_t* source, std::size_t sourceStride, std::size_t width,
                         std::size_t rows, std::uint8_t* destination, PixelPacking packing) {
  // Running a shuffle that the processor lacks would stop the program with an illegal instruction.
  if (!Runs(packing)) packing = PixelPacking::Portable;
  const std::size_t rowBytes = width * 3;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint8_t* from = source + r * sourceStride;
    std::uint8_t* to = destination + r * rowBytes;
    switch (packing) {
#ifdef VANTREL_X86_PACKING
      case PixelPacking::Avx2:
        PackRowAvx2(from, to, width);
        break;
      case PixelPacking::Ssse3:
        PackRowSsse3(from, to, width);
        break;
#endif
      default:
        PackRowPortable(from, to, width, 0);
        break;
    }
  }
}

}  // namespace vantrel
