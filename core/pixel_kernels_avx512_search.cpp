// The AVX-512 template search.
//
// The search runs on bytes, where vdbpsadbw takes the absolute differences of 128 byte pairs
// and sums them by fours in one instruction. The values of the template and the region searched
// lie in least..least + span; v - least is split into pieces of at most 255,
//   piece k = clamp(v - least - 255 k, 0, 255),
// whose sum is v - least. Every piece grows with v, so for two values a >= b every piece of a is
// at least that of b and |a - b| is the sum of the pieces' absolute differences: the byte sums
// of the pieces add up to the exact sum of absolute differences. Spans up to 3 * 255 take three
// pieces at most (a stretched plane spans 511); wider spans go to the AVX2 build.
//
// vdbpsadbw with the dword selection 0x94 compares, in each 128-bit lane, the template quad
// held by that lane with the window bytes of the lane at offsets 0..7: one 16-bit sum for each
// of 8 consecutive candidate columns; the selection 0xE9 does the same at offsets 4..11. Lane m
// holds template row 4 g + m: a step takes one quad of four template rows, and the window is
// laid out so that one 64-byte load gives four consecutive window rows, 16 bytes from a column
// each (LaneImage). With columns at steps of 8, one load serves the quads 2 p (0x94) and
// 2 p + 1 (0xE9) alike. Lanes past the template's last row are masked to 0; columns beyond the
// last whole quad (width % 4) are summed in 16 bits.
#include "core/pixel_kernels_avx512.h"

#if VANTREL_AVX512_BUILD

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace vantrel::kernels::avx512 {
namespace {

constexpr std::int32_t MaxPieces = 3;
constexpr std::int32_t BlockColumns = 8;  // candidate columns one instruction scores
constexpr std::int32_t MaxBlocks = 3;     // blocks of columns scored together
// Candidate rows scored together: with 3 blocks, 21 accumulators besides the two quads, the
// window bytes and the two sums of a step.
constexpr std::int32_t RowsPerPass = 7;
// Each pair of steps adds at most 2 * 4 * 255 to a 16-bit sum.
constexpr std::int32_t PairsPerFlush = 65535 / (2 * 4 * 255);

struct ValueBounds {
  std::int16_t Least = std::numeric_limits<std::int16_t>::max();
  std::int16_t Greatest = std::numeric_limits<std::int16_t>::min();

  std::int16_t Clamp(std::int16_t value) const { return std::clamp(value, Least, Greatest); }
};

VANTREL_AVX512 void Widen(ValueBounds& range, const std::int16_t* values, std::int32_t width,
                          std::int32_t height) {
  __m512i least = _mm512_set1_epi16(range.Least);
  __m512i greatest = _mm512_set1_epi16(range.Greatest);
  for (std::int32_t i = 0; i < height; ++i) {
    for (std::int32_t j = 0; j < width; j += 32) {
      const __mmask32 lanes = FirstLanes32(width - j);
      const __m512i v = Load16(values + i * FrameWidth + j, lanes);
      least = _mm512_mask_min_epi16(least, lanes, least, v);
      greatest = _mm512_mask_max_epi16(greatest, lanes, greatest, v);
    }
  }
  // Sign-extended to 32 bits, where the reductions exist.
  const __m512i leastWide =
      _mm512_min_epi32(_mm512_cvtepi16_epi32(_mm512_castsi512_si256(least)),
                       _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(least, 1)));
  const __m512i greatestWide =
      _mm512_max_epi32(_mm512_cvtepi16_epi32(_mm512_castsi512_si256(greatest)),
                       _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(greatest, 1)));
  range.Least = static_cast<std::int16_t>(_mm512_reduce_min_epi32(leastWide));
  range.Greatest = static_cast<std::int16_t>(_mm512_reduce_max_epi32(greatestWide));
}

// Rows of piece bytes: a fixed stride, so that the loads of a pass address each other by
// constant offsets; room for loads up to 64 bytes past the last step and block of the widest
// region.
constexpr std::int32_t PieceStride = (FrameWidth + 128 + 63) / 64 * 64;

// The pieces of a block of values, row after row, piece after piece.
struct PieceImage {
  std::vector<std::uint8_t> Bytes;
  std::int32_t PieceBytes = 0;  // distance between pieces

  // The pieces of the values clamped to least..greatest (a span of 765 at most).
  VANTREL_AVX512 void Build(const std::int16_t* values, std::int32_t width, std::int32_t height,
                            const ValueBounds& range, std::int32_t pieces) {
    PieceBytes = PieceStride * height;
    const std::size_t size = static_cast<std::size_t>(PieceBytes) * pieces;
    if (Bytes.size() < size) Bytes.resize(size);
    const __m512i least = _mm512_set1_epi16(range.Least);
    const __m512i greatest = _mm512_set1_epi16(range.Greatest);
    const __m512i pieceTop = _mm512_set1_epi16(255);
    for (std::int32_t i = 0; i < height; ++i) {
      for (std::int32_t j = 0; j < width; j += 32) {
        const __mmask32 lanes = FirstLanes32(width - j);
        const __m512i value = Load16(values + i * FrameWidth + j, lanes);
        // The clamped value - least lies in 0..765: unsigned 16-bit arithmetic from here on.
        __m512i rest =
            _mm512_sub_epi16(_mm512_min_epi16(_mm512_max_epi16(value, least), greatest), least);
        std::uint8_t* dest = Bytes.data() + i * PieceStride + j;
        for (std::int32_t k = 0; k < pieces; ++k, dest += PieceBytes) {
          _mm256_mask_storeu_epi8(dest, lanes,
                                  _mm512_cvtepi16_epi8(_mm512_min_epu16(rest, pieceTop)));
          rest = _mm512_subs_epu16(rest, pieceTop);
        }
      }
    }
  }
};

// The 16 values of `row` from `column` in `lanes`, 0 elsewhere and in rows from `rows` on.
VANTREL_AVX512_INLINE __m256i LoadRow(const std::int16_t* values, std::int32_t row,
                                      std::int32_t rows, std::int32_t column, __mmask16 lanes) {
  if (row >= rows) return _mm256_setzero_si256();
  return _mm256_maskz_loadu_epi16(lanes, values + row * FrameWidth + column);
}

// The window's pieces arranged for the loads of a pass: for each column x = 8 X, the 16 bytes
// from x of every row, one row after the other (a 64-byte load gives four consecutive rows); the
// rows past the region's are 0. Columns start on 64-byte boundaries.
struct LaneImage {
  std::vector<std::uint8_t> Storage;
  std::uint8_t* Bytes = nullptr;
  std::int32_t ColumnBytes = 0;  // distance between columns 8 X and 8 (X + 1)
  std::int32_t PieceBytes = 0;   // distance between pieces

  // `rows` rows and `columnCount` columns of 8 of the values at `values` (row stride
  // FrameWidth), of which the first `width` of each row lie in the plane.
  VANTREL_AVX512 void Build(const std::int16_t* values, std::int32_t width, std::int32_t rows,
                            std::int32_t columnCount, const ValueBounds& range,
                            std::int32_t pieces) {
    // Room for loads of the rows up to 3 past the last (see PieceSums).
    const std::int32_t paddedRows = (rows + 3 + 3) / 4 * 4;
    ColumnBytes = paddedRows * 16;
    PieceBytes = ColumnBytes * columnCount;
    const std::size_t size = static_cast<std::size_t>(PieceBytes) * pieces + 64;
    if (Storage.size() < size) Storage.resize(size);
    Bytes = Storage.data() + (-reinterpret_cast<std::uintptr_t>(Storage.data()) & 63);
    const __m512i least = _mm512_set1_epi16(range.Least);
    const __m512i greatest = _mm512_set1_epi16(range.Greatest);
    const __m512i pieceTop = _mm512_set1_epi16(255);
    for (std::int32_t x = 0; x < columnCount; ++x) {
      const auto lanes = static_cast<__mmask16>(FirstLanes32(width - 8 * x));
      std::uint8_t* column = Bytes + x * ColumnBytes;
      for (std::int32_t y = 0; y < paddedRows; y += 4) {
        // Rows y, y + 1 and y + 2, y + 3 in the halves of two registers.
        __m512i pairs[2];
        for (std::int32_t h = 0; h < 2; ++h) {
          const __m256i low = LoadRow(values, y + 2 * h, rows, 8 * x, lanes);
          const __m256i high = LoadRow(values, y + 2 * h + 1, rows, 8 * x, lanes);
          pairs[h] = _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
          // The clamped value - least lies in 0..765: unsigned 16-bit arithmetic from here on.
          pairs[h] = _mm512_sub_epi16(_mm512_min_epi16(_mm512_max_epi16(pairs[h], least), greatest),
                                      least);
        }
        std::uint8_t* dest = column + 16 * y;
        for (std::int32_t k = 0; k < pieces; ++k, dest += PieceBytes) {
          const __m256i low = _mm512_cvtepi16_epi8(_mm512_min_epu16(pairs[0], pieceTop));
          const __m256i high = _mm512_cvtepi16_epi8(_mm512_min_epu16(pairs[1], pieceTop));
          _mm512_store_si512(dest, _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1));
          pairs[0] = _mm512_subs_epu16(pairs[0], pieceTop);
          pairs[1] = _mm512_subs_epu16(pairs[1], pieceTop);
        }
      }
    }
  }
};

// The template's quads as the steps take them: for row group g and quad q, the quad q of rows
// 4 g .. 4 g + 3 (16 bytes at (g * QuadStride + q) * 16); rows past the last are 0.
struct QuadImage {
  std::vector<std::uint8_t> Bytes;
  std::int32_t QuadStride = 0;  // quads of a row group, a multiple of 4
  std::int32_t PieceBytes = 0;

  VANTREL_AVX512 void Build(const PieceImage& image, std::int32_t height, std::int32_t quads,
                            std::int32_t pieces) {
    const std::int32_t groups = (height + 3) / 4;
    QuadStride = (quads + 3) / 4 * 4;
    PieceBytes = groups * QuadStride * 16;
    const std::size_t size = static_cast<std::size_t>(PieceBytes) * pieces;
    if (Bytes.size() < size) Bytes.resize(size);
    for (std::int32_t k = 0; k < pieces; ++k) {
      const std::uint8_t* source = image.Bytes.data() + k * image.PieceBytes;
      for (std::int32_t g = 0; g < groups; ++g) {
        __m128i* dest = reinterpret_cast<__m128i*>(Bytes.data() + k * PieceBytes) + g * QuadStride;
        // Four quads of four rows at a time, transposed.
        for (std::int32_t q = 0; q < quads; q += 4) {
          __m128i rows[4];
          for (std::int32_t m = 0; m < 4; ++m) {
            rows[m] = 4 * g + m < height ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                               source + (4 * g + m) * PieceStride + 4 * q))
                                         : _mm_setzero_si128();
          }
          const __m128i low01 = _mm_unpacklo_epi32(rows[0], rows[1]);
          const __m128i low23 = _mm_unpacklo_epi32(rows[2], rows[3]);
          const __m128i high01 = _mm_unpackhi_epi32(rows[0], rows[1]);
          const __m128i high23 = _mm_unpackhi_epi32(rows[2], rows[3]);
          _mm_storeu_si128(dest + q, _mm_unpacklo_epi64(low01, low23));
          _mm_storeu_si128(dest + q + 1, _mm_unpackhi_epi64(low01, low23));
          _mm_storeu_si128(dest + q + 2, _mm_unpacklo_epi64(high01, high23));
          _mm_storeu_si128(dest + q + 3, _mm_unpackhi_epi64(high01, high23));
        }
      }
    }
  }
};

// Adds the four lanes' 16-bit sums of each candidate into its 32-bit sum and clears them.
template <int Rows, int Blocks>
VANTREL_AVX512_INLINE void FlushSums(__m512i (&narrow)[Rows][Blocks], std::uint32_t* sums) {
#pragma GCC unroll 8
  for (int r = 0; r < Rows; ++r) {
#pragma GCC unroll 4
    for (int b = 0; b < Blocks; ++b) {
      const __m512i n = narrow[r][b];
      const __m512i halves =
          _mm512_add_epi32(_mm512_cvtepu16_epi32(_mm512_castsi512_si256(n)),
                           _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(n, 1)));
      const __m256i lanes =
          _mm256_add_epi32(_mm512_castsi512_si256(halves), _mm512_extracti64x4_epi64(halves, 1));
      std::uint32_t* dest = sums + (r * Blocks + b) * BlockColumns;
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(dest),
          _mm256_add_epi32(lanes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest))));
      narrow[r][b] = _mm512_setzero_si512();
    }
  }
}

// Adds the byte sums of one quad step, or of two (quads q and q + 1, the second taking the
// window 4 columns on), to the 16-bit sums.
template <int Rows, int Blocks, bool Two>
VANTREL_AVX512_INLINE void AddStep(__m512i (&narrow)[Rows][Blocks], const std::uint8_t* w,
                                   std::ptrdiff_t blockStep, __m512i quad, __m512i nextQuad,
                                   __mmask32 lanes) {
#pragma GCC unroll 8
  for (int r = 0; r < Rows; ++r) {
#pragma GCC unroll 4
    for (int b = 0; b < Blocks; ++b) {
      __m512i bytes = _mm512_loadu_si512(w + b * blockStep + 16 * r);
      // One load for both steps: the compiler would otherwise fold it into each.
      if (Two) asm("" : "+v"(bytes));
      __m512i sum = _mm512_maskz_dbsad_epu8(lanes, quad, bytes, 0x94);
      if (Two) sum = _mm512_add_epi16(sum, _mm512_maskz_dbsad_epu8(lanes, nextQuad, bytes, 0xE9));
      narrow[r][b] = _mm512_add_epi16(narrow[r][b], sum);
    }
  }
}

// The byte sums of one pass: Rows candidate rows and Blocks blocks of 8 candidate columns.
// `windowStart` is the offset in `window` of the first candidate's first row and column;
// sums[(row * Blocks + block) * 8 + column].
template <int Rows, int Blocks>
__attribute__((noinline)) VANTREL_AVX512 void PieceSums(const LaneImage& window,
                                                        std::int32_t windowStart,
                                                        const QuadImage& templ, std::int32_t height,
                                                        std::int32_t quads, std::int32_t pieces,
                                                        std::uint32_t* sums) {
  __m512i narrow[Rows][Blocks];
#pragma GCC unroll 8
  for (int r = 0; r < Rows; ++r) {
#pragma GCC unroll 4
    for (int b = 0; b < Blocks; ++b) narrow[r][b] = _mm512_setzero_si512();
  }
  for (int k = 0; k < Rows * Blocks * BlockColumns; ++k) sums[k] = 0;
  // Plain locals: the flushes store through pointers that could alias the images' members.
  const std::uint8_t* const windowBytes = window.Bytes + windowStart;
  const std::ptrdiff_t columnBytes = window.ColumnBytes;  // 8 columns on: the next block
  const std::ptrdiff_t windowPieceBytes = window.PieceBytes;
  const std::uint8_t* const quadBytes = templ.Bytes.data();
  const std::ptrdiff_t quadRowBytes = std::ptrdiff_t{templ.QuadStride} * 16;
  const std::ptrdiff_t quadPieceBytes = templ.PieceBytes;
  // The dword of each lane in all four of its dwords.
  const __m512i spreadDwords = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
  const std::int32_t groups = (height + 3) / 4;
  const std::int32_t pairs = quads / 2;
  std::int32_t pairsLeft = PairsPerFlush;
  for (std::int32_t g = 0; g < groups; ++g) {
    const auto lanes = static_cast<__mmask32>(FirstLanes32(8 * (height - 4 * g)));
    for (std::int32_t k = 0; k < pieces; ++k) {
      const std::uint8_t* quadRow = quadBytes + k * quadPieceBytes + g * quadRowBytes;
      const std::uint8_t* w = windowBytes + k * windowPieceBytes + 64 * g;
      for (std::int32_t p = 0; p < pairs;) {
        const std::int32_t steps = std::min(pairs - p, pairsLeft);
        pairsLeft -= steps;
        for (const std::int32_t end = p + steps; p < end; ++p, w += columnBytes) {
          const __m512i quad = _mm512_permutexvar_epi32(
              spreadDwords, _mm512_castsi128_si512(_mm_loadu_si128(
                                reinterpret_cast<const __m128i*>(quadRow + 32 * p))));
          const __m512i nextQuad = _mm512_permutexvar_epi32(
              spreadDwords, _mm512_castsi128_si512(_mm_loadu_si128(
                                reinterpret_cast<const __m128i*>(quadRow + 32 * p + 16))));
          AddStep<Rows, Blocks, true>(narrow, w, columnBytes, quad, nextQuad, lanes);
        }
        if (pairsLeft == 0) {
          pairsLeft = PairsPerFlush;
          FlushSums<Rows, Blocks>(narrow, sums);
        }
      }
      if (quads % 2 != 0) {
        // The last quad alone; a pair's room is left for it.
        const __m512i quad = _mm512_permutexvar_epi32(
            spreadDwords, _mm512_castsi128_si512(_mm_loadu_si128(
                              reinterpret_cast<const __m128i*>(quadRow + 32 * pairs))));
        AddStep<Rows, Blocks, false>(narrow, w, columnBytes, quad, quad, lanes);
        if (--pairsLeft == 0) {
          pairsLeft = PairsPerFlush;
          FlushSums<Rows, Blocks>(narrow, sums);
        }
      }
    }
  }
  FlushSums<Rows, Blocks>(narrow, sums);
}

template <int Blocks>
VANTREL_AVX512 void PieceSumsForRows(std::int32_t rows, const LaneImage& window,
                                     std::int32_t windowStart, const QuadImage& templ,
                                     std::int32_t height, std::int32_t quads, std::int32_t pieces,
                                     std::uint32_t* sums) {
  switch (rows) {
    case 1:
      return PieceSums<1, Blocks>(window, windowStart, templ, height, quads, pieces, sums);
    case 2:
      return PieceSums<2, Blocks>(window, windowStart, templ, height, quads, pieces, sums);
    case 3:
      return PieceSums<3, Blocks>(window, windowStart, templ, height, quads, pieces, sums);
    case 4:
      return PieceSums<4, Blocks>(window, windowStart, templ, height, quads, pieces, sums);
    case 5:
      return PieceSums<5, Blocks>(window, windowStart, templ, height, quads, pieces, sums);
    case 6:
      return PieceSums<6, Blocks>(window, windowStart, templ, height, quads, pieces, sums);
    default:
      return PieceSums<7, Blocks>(window, windowStart, templ, height, quads, pieces, sums);
  }
}

// Adds to sums[c] (c < columns) the absolute differences of the template columns from
// firstTemplateColumn to width - 1 against the window whose first pixel is window + c, all
// values clamped to `range`. Both lie in a span of 765 at most, so three differences fit 16
// bits.
VANTREL_AVX512 void AddColumnSums(const std::int16_t* window, const std::int16_t* templ,
                                  std::int32_t firstTemplateColumn, std::int32_t width,
                                  std::int32_t height, const ValueBounds& range,
                                  std::int32_t columns, std::uint32_t* sums) {
  const __m512i least = _mm512_set1_epi16(range.Least);
  const __m512i greatest = _mm512_set1_epi16(range.Greatest);
  for (std::int32_t c = 0; c < columns; c += 32) {
    const __mmask32 lanes = FirstLanes32(columns - c);
    __m512i low = _mm512_setzero_si512();
    __m512i high = _mm512_setzero_si512();
    for (std::int32_t i = 0; i < height; ++i) {
      __m512i row = _mm512_setzero_si512();
      for (std::int32_t j = firstTemplateColumn; j < width; ++j) {
        const __m512i t = _mm512_set1_epi16(range.Clamp(templ[i * FrameWidth + j]));
        const __m512i w = _mm512_min_epi16(
            _mm512_max_epi16(Load16(window + i * FrameWidth + c + j, lanes), least), greatest);
        row = _mm512_add_epi16(row, _mm512_abs_epi16(_mm512_sub_epi16(t, w)));
      }
      low = _mm512_add_epi32(low, _mm512_cvtepu16_epi32(_mm512_castsi512_si256(row)));
      high = _mm512_add_epi32(high, _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(row, 1)));
    }
    const auto lowLanes = static_cast<__mmask16>(lanes);
    const auto highLanes = static_cast<__mmask16>(lanes >> 16);
    _mm512_mask_storeu_epi32(sums + c, lowLanes,
                             _mm512_add_epi32(low, _mm512_maskz_loadu_epi32(lowLanes, sums + c)));
    _mm512_mask_storeu_epi32(
        sums + c + 16, highLanes,
        _mm512_add_epi32(high, _mm512_maskz_loadu_epi32(highLanes, sums + c + 16)));
  }
}

// How far each of 32 values lies outside `least`..`greatest`, as unsigned 16-bit lanes: both
// least - v and v - greatest lie in 1..65535 where they count.
VANTREL_AVX512_INLINE __m512i OutsideDistances(__m512i v, __m512i least, __m512i greatest) {
  const __mmask32 below = _mm512_cmpgt_epi16_mask(least, v);
  const __mmask32 above = _mm512_cmpgt_epi16_mask(v, greatest);
  return _mm512_mask_sub_epi16(_mm512_maskz_sub_epi16(above, v, greatest), below, least, v);
}

// OutsideDistances of the values at `values` in `lanes`, 0 in the others.
VANTREL_AVX512_INLINE __m512i RowDistances(const std::int16_t* values, __mmask32 lanes,
                                           __m512i least, __m512i greatest) {
  return _mm512_maskz_mov_epi16(lanes, OutsideDistances(Load16(values, lanes), least, greatest));
}

// The 32-bit halves of 32 unsigned 16-bit lanes.
VANTREL_AVX512_INLINE __m512i LowHalf16(__m512i v) {
  return _mm512_cvtepu16_epi32(_mm512_castsi512_si256(v));
}
VANTREL_AVX512_INLINE __m512i HighHalf16(__m512i v) {
  return _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(v, 1));
}

// Sums of the 16 lanes up to and including each lane.
VANTREL_AVX512_INLINE __m512i RunningSums32(__m512i v) {
  const __m512i zero = _mm512_setzero_si512();
  v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 15));
  v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 14));
  v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 12));
  return _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 8));
}

// sums[r * columns + c] = the sum, modulo 2^32, of how far each value of the window of candidate
// (c, r) lies outside `range`. Running column sums slide up the region a row at a time,
// 32 columns at a time (columnSums[r * stride + j] for the window rows of candidate row r); a
// row's window sums are the first one plus the running sums of what each step along the row
// adds and drops. False, with `sums` unset, when no value of the region lies outside.
VANTREL_AVX512 bool OutsideSums(const std::int16_t* region, std::int32_t width, std::int32_t height,
                                std::int32_t columns, std::int32_t rows, const ValueBounds& range,
                                std::vector<std::uint32_t>& columnSums,
                                std::vector<std::uint32_t>& sums) {
  const std::int32_t regionColumns = columns + width - 1;
  const std::int32_t stride = (regionColumns + 31) / 32 * 32;
  columnSums.resize(static_cast<std::size_t>(rows) * stride);
  const __m512i least = _mm512_set1_epi16(range.Least);
  const __m512i greatest = _mm512_set1_epi16(range.Greatest);
  __m512i any = _mm512_setzero_si512();
  for (std::int32_t j = 0; j < regionColumns; j += 32) {
    const __mmask32 lanes = FirstLanes32(regionColumns - j);
    __m512i low = _mm512_setzero_si512();
    __m512i high = _mm512_setzero_si512();
    for (std::int32_t i = 0; i < height; ++i) {
      const __m512i d = RowDistances(region + i * FrameWidth + j, lanes, least, greatest);
      any = _mm512_or_si512(any, d);
      low = _mm512_add_epi32(low, LowHalf16(d));
      high = _mm512_add_epi32(high, HighHalf16(d));
    }
    std::uint32_t* dest = columnSums.data() + j;
    _mm512_storeu_si512(dest, low);
    _mm512_storeu_si512(dest + 16, high);
    for (std::int32_t r = 1; r < rows; ++r) {
      const __m512i entering =
          RowDistances(region + (r - 1 + height) * FrameWidth + j, lanes, least, greatest);
      const __m512i leaving =
          RowDistances(region + (r - 1) * FrameWidth + j, lanes, least, greatest);
      any = _mm512_or_si512(any, entering);
      low = _mm512_sub_epi32(_mm512_add_epi32(low, LowHalf16(entering)), LowHalf16(leaving));
      high = _mm512_sub_epi32(_mm512_add_epi32(high, HighHalf16(entering)), HighHalf16(leaving));
      dest += stride;
      _mm512_storeu_si512(dest, low);
      _mm512_storeu_si512(dest + 16, high);
    }
  }
  if (_mm512_test_epi16_mask(any, any) == 0) return false;
  sums.resize(static_cast<std::size_t>(rows) * columns);
  for (std::int32_t r = 0; r < rows; ++r) {
    const std::uint32_t* line = columnSums.data() + r * stride;
    __m512i first = _mm512_setzero_si512();
    for (std::int32_t j = 0; j < width; j += 16) {
      first = _mm512_add_epi32(
          first,
          _mm512_maskz_loadu_epi32(static_cast<__mmask16>(FirstLanes32(width - j)), line + j));
    }
    // Candidate c + 1 adds column c + width and drops column c.
    __m512i carry = _mm512_set1_epi32(static_cast<std::int32_t>(_mm512_reduce_add_epi32(first)));
    std::uint32_t* dest = sums.data() + r * columns;
    for (std::int32_t c = 0; c < columns; c += 16) {
      const auto lanes = static_cast<__mmask16>(FirstLanes32(columns - c));
      const auto steps = static_cast<__mmask16>(FirstLanes32(columns - 1 - c));
      const __m512i added = _mm512_maskz_loadu_epi32(steps, line + c + width);
      const __m512i dropped = _mm512_maskz_loadu_epi32(steps, line + c);
      const __m512i running = RunningSums32(_mm512_sub_epi32(added, dropped));
      // Lane k: the first window plus the steps before candidate c + k.
      _mm512_mask_storeu_epi32(
          dest + c, lanes,
          _mm512_add_epi32(carry, _mm512_alignr_epi32(running, _mm512_setzero_si512(), 15)));
      carry = _mm512_add_epi32(carry, _mm512_permutexvar_epi32(_mm512_set1_epi32(15), running));
    }
  }
  return true;
}

// A template value outside the range that the pieces cover, at template row * FrameWidth +
// column.
struct Outlier {
  std::int32_t Offset;
  std::int16_t Value;
};

// About the cost of one outlier's correction, counted in template pixels of a piece.
constexpr std::int32_t OutlierCost = 96;

// Calls visit(offset, value) for each template value (at offset row * FrameWidth + column)
// outside innerLeast..innerGreatest, all of them when that range is empty. Such values are few.
template <typename Visit>
VANTREL_AVX512_INLINE void VisitValuesOutside(const std::int16_t* templ, std::int32_t width,
                                              std::int32_t height, std::int16_t innerLeast,
                                              std::int16_t innerGreatest, Visit visit) {
  const __m512i least = _mm512_set1_epi16(innerLeast);
  const __m512i greatest = _mm512_set1_epi16(innerGreatest);
  for (std::int32_t i = 0; i < height; ++i) {
    for (std::int32_t j = 0; j < width; j += 32) {
      const std::int16_t* values = templ + i * FrameWidth + j;
      const __m512i v = Load16(values, FirstLanes32(width - j));
      std::uint32_t outside = FirstLanes32(width - j) & (_mm512_cmpgt_epi16_mask(least, v) |
                                                         _mm512_cmpgt_epi16_mask(v, greatest));
      for (; outside != 0; outside &= outside - 1) {
        const std::int32_t k = __builtin_ctz(outside);
        visit(i * FrameWidth + j + k, values[k]);
      }
    }
  }
}

// The range of `covered` + 1 values within `range` (the template's) that holds the most template
// values, when at most maxOutliers values lie outside it; otherwise an empty range. Every such
// range holds the values that lie `slack` = span - covered or more from either end: only the
// others are counted.
VANTREL_AVX512 ValueBounds NarrowerRange(const std::int16_t* templ, std::int32_t width,
                                         std::int32_t height, const ValueBounds& range,
                                         std::int32_t covered, std::int32_t maxOutliers,
                                         std::vector<std::int32_t>& counts) {
  const std::int32_t span = range.Greatest - range.Least;
  const std::int32_t slack = span - covered;
  counts.assign(span + 1, 0);
  std::int32_t counted = 0;
  VisitValuesOutside(templ, width, height, static_cast<std::int16_t>(range.Least + slack),
                     static_cast<std::int16_t>(range.Greatest - slack),
                     [&](std::int32_t, std::int16_t value) {
                       ++counts[value - range.Least];
                       ++counted;
                     });
  std::int32_t inside = 0;
  for (std::int32_t v = 0; v <= covered; ++v) inside += counts[v];
  std::int32_t best = inside;
  std::int32_t bestStart = 0;
  for (std::int32_t start = 1; start <= slack; ++start) {
    inside += counts[start + covered] - counts[start - 1];
    if (inside > best) {
      best = inside;
      bestStart = start;
    }
  }
  if (counted - best > maxOutliers) return {};
  const auto least = static_cast<std::int16_t>(range.Least + bestStart);
  return {least, static_cast<std::int16_t>(least + covered)};
}

// Adds to sums[c] (c < columns) what each outlier's difference against the window whose first
// pixel is window + c lacks: |t - w| less the clamped |t' - w'| and the distance of w outside
// the range, which the sums hold instead. Beyond the range widened to take in t, all three
// terms move together as w moves: w may be clamped to that range too, where all values lie
// within the template's span (1020 at most), so 16 bits hold every term. 32 columns at a time.
VANTREL_AVX512 void AddOutlierCorrections(const std::int16_t* window,
                                          const std::vector<Outlier>& outliers,
                                          const ValueBounds& range, std::int32_t columns,
                                          std::uint32_t* sums) {
  const __m512i least = _mm512_set1_epi16(range.Least);
  const __m512i greatest = _mm512_set1_epi16(range.Greatest);
  for (std::int32_t c = 0; c < columns; c += 32) {
    const __mmask32 lanes = FirstLanes32(columns - c);
    __m512i low = _mm512_setzero_si512();
    __m512i high = _mm512_setzero_si512();
    for (const Outlier& outlier : outliers) {
      const __m512i t = _mm512_set1_epi16(outlier.Value);
      const __m512i clampedT = _mm512_set1_epi16(range.Clamp(outlier.Value));
      const __m512i w = Load16(window + outlier.Offset + c, lanes);
      const __m512i near = _mm512_min_epi16(_mm512_max_epi16(w, _mm512_min_epi16(t, least)),
                                            _mm512_max_epi16(t, greatest));
      const __m512i clampedW = _mm512_min_epi16(_mm512_max_epi16(near, least), greatest);
      const __m512i lacking =
          _mm512_sub_epi16(_mm512_abs_epi16(_mm512_sub_epi16(t, near)),
                           _mm512_add_epi16(_mm512_abs_epi16(_mm512_sub_epi16(clampedT, clampedW)),
                                            _mm512_abs_epi16(_mm512_sub_epi16(near, clampedW))));
      low = _mm512_add_epi32(low, _mm512_cvtepi16_epi32(_mm512_castsi512_si256(lacking)));
      high = _mm512_add_epi32(high, _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(lacking, 1)));
    }
    const auto lowLanes = static_cast<__mmask16>(lanes);
    const auto highLanes = static_cast<__mmask16>(lanes >> 16);
    _mm512_mask_storeu_epi32(sums + c, lowLanes,
                             _mm512_add_epi32(low, _mm512_maskz_loadu_epi32(lowLanes, sums + c)));
    _mm512_mask_storeu_epi32(
        sums + c + 16, highLanes,
        _mm512_add_epi32(high, _mm512_maskz_loadu_epi32(highLanes, sums + c + 16)));
  }
}

// Scratch of one thread's searches, kept between calls: a search runs every frame.
struct SearchScratch {
  PieceImage Template;
  LaneImage WindowLanes;
  QuadImage TemplateQuads;
  std::vector<std::uint32_t> Sums;  // one pass: RowsPerPass rows of sumStride
  std::vector<std::uint32_t> ColumnSums;
  std::vector<std::uint32_t> OutsideSums;
  std::vector<std::int32_t> ValueCounts;
  std::vector<Outlier> Outliers;
};

}  // namespace

VANTREL_AVX512 void TemplateScores(const std::int16_t* plane, const std::int16_t* templ,
                                   std::int32_t width, std::int32_t height,
                                   std::int32_t firstColumn, std::int32_t columns,
                                   std::int32_t firstRow, std::int32_t rows, std::int32_t* scores) {
  if (width < 1 || height < 1) {  // no template: every score is the empty sum
    std::fill_n(scores, static_cast<std::size_t>(columns) * rows, 0);
    return;
  }
  const std::int32_t regionColumns = columns + width - 1;
  const std::int32_t regionRows = rows + height - 1;
  const std::int16_t* region = plane + firstRow * FrameWidth + firstColumn;
  // For a template value t in a range and any value w, |t - w| is |t - w'| with w' the value w
  // clamped to the range, plus how far w lies outside it. The range is that of the template:
  // the pieces cover its span and the window sums of the distances outside it do the rest.
  // A piece less may do when a few template values lie outside the range of one piece less:
  // their own differences are corrected one by one.
  thread_local SearchScratch scratch;
  ValueBounds range;
  Widen(range, templ, width, height);
  const std::int32_t span = range.Greatest - range.Least;
  std::int32_t pieces = span == 0 ? 1 : (span + 254) / 255;
  scratch.Outliers.clear();
  if (pieces > 1 && span <= 4 * 255) {
    const ValueBounds narrower = NarrowerRange(templ, width, height, range, 255 * (pieces - 1),
                                               width * height / OutlierCost, scratch.ValueCounts);
    if (narrower.Least <= narrower.Greatest) {
      range = narrower;
      --pieces;
      VisitValuesOutside(templ, width, height, range.Least, range.Greatest,
                         [&](std::int32_t offset, std::int16_t value) {
                           scratch.Outliers.push_back({offset, value});
                         });
    }
  }
  if (pieces > MaxPieces) {
    Avx2Kernels()->TemplateScores(plane, templ, width, height, firstColumn, columns, firstRow, rows,
                                  scores);
    return;
  }

  const std::int32_t quads = width / 4;
  const std::int32_t blocks = (columns + BlockColumns - 1) / BlockColumns;
  if (quads > 0) {
    scratch.Template.Build(templ, width, height, range, pieces);
    scratch.TemplateQuads.Build(scratch.Template, height, quads, pieces);
    // Loads start at columns 8 (b + p) for the pair of quads 2 p and 2 p + 1.
    scratch.WindowLanes.Build(region, regionColumns, regionRows, blocks + (quads - 1) / 2, range,
                              pieces);
  }
  const bool outside = OutsideSums(region, width, height, columns, rows, range, scratch.ColumnSums,
                                   scratch.OutsideSums);
  const std::int32_t sumStride = blocks * BlockColumns + 32;
  scratch.Sums.resize(static_cast<std::size_t>(sumStride) * RowsPerPass);
  std::array<std::uint32_t, RowsPerPass * MaxBlocks * BlockColumns> blockSums;

  for (std::int32_t firstPassRow = 0; firstPassRow < rows; firstPassRow += RowsPerPass) {
    const std::int32_t passRows = std::min(RowsPerPass, rows - firstPassRow);
    std::fill(scratch.Sums.begin(), scratch.Sums.end(), 0u);
    for (std::int32_t b = 0; b < blocks && quads > 0; b += MaxBlocks) {
      const std::int32_t passBlocks = std::min(MaxBlocks, blocks - b);
      const std::int32_t windowStart = b * scratch.WindowLanes.ColumnBytes + 16 * firstPassRow;
      if (passBlocks == 3) {
        PieceSumsForRows<3>(passRows, scratch.WindowLanes, windowStart, scratch.TemplateQuads,
                            height, quads, pieces, blockSums.data());
      } else if (passBlocks == 2) {
        PieceSumsForRows<2>(passRows, scratch.WindowLanes, windowStart, scratch.TemplateQuads,
                            height, quads, pieces, blockSums.data());
      } else {
        PieceSumsForRows<1>(passRows, scratch.WindowLanes, windowStart, scratch.TemplateQuads,
                            height, quads, pieces, blockSums.data());
      }
      for (std::int32_t r = 0; r < passRows; ++r) {
        std::copy_n(&blockSums[r * passBlocks * BlockColumns], passBlocks * BlockColumns,
                    &scratch.Sums[r * sumStride + b * BlockColumns]);
      }
    }
    for (std::int32_t r = 0; r < passRows; ++r) {
      std::uint32_t* sums = &scratch.Sums[r * sumStride];
      if (4 * quads < width) {
        AddColumnSums(region + (firstPassRow + r) * FrameWidth, templ, 4 * quads, width, height,
                      range, columns, sums);
      }
      if (!scratch.Outliers.empty()) {
        AddOutlierCorrections(region + (firstPassRow + r) * FrameWidth, scratch.Outliers, range,
                              columns, sums);
      }
      const std::int32_t row = firstPassRow + r;
      std::int32_t* dest = scores + row * columns;
      const std::uint32_t* beyond = scratch.OutsideSums.data() + row * columns;
      for (std::int32_t c = 0; c < columns; c += 16) {
        const auto lanes = static_cast<__mmask16>(FirstLanes32(columns - c));
        __m512i score = _mm512_maskz_loadu_epi32(lanes, sums + c);
        if (outside) score = _mm512_add_epi32(score, _mm512_maskz_loadu_epi32(lanes, beyond + c));
        _mm512_mask_storeu_epi32(dest + c, lanes, score);
      }
    }
  }
}

}  // namespace vantrel::kernels::avx512

#endif
