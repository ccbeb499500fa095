// The pixel loops of the frame core, built three times: a portable build that is the plain
// definition of every loop, and on x86-64 an AVX2 and an AVX-512 build chosen at run time when
// the processor has them. Every build gives bit-identical results. Private to core/ and its
// tests.
#pragma once

#include <cstdint>

#include "core/frame_geometry.h"

namespace vantrel::kernels {

// Foreground of a plane against a background: the pixels whose value differs from the
// background by more than ForegroundThreshold.
struct ForegroundTotals {
  std::int64_t Count = 0;
  std::int64_t Sum = 0;   // of the values
  std::int64_t SumX = 0;  // of value * column
  std::int64_t SumY = 0;  // of value * row
  friend bool operator==(const ForegroundTotals&, const ForegroundTotals&) = default;
  ForegroundTotals& operator+=(const ForegroundTotals& other) {
    Count += other.Count;
    Sum += other.Sum;
    SumX += other.SumX;
    SumY += other.SumY;
    return *this;
  }
};

// One bit per pixel of a plane: column c of row r is bit c % 16 of element
// r * MarkRowElements + c / 16. Bits past the last column of a row are 0.
inline constexpr std::int32_t MarkRowElements = (FrameWidth + 15) / 16;
inline constexpr std::int32_t MarkElements = MarkRowElements * FrameHeight;

struct KernelTable {
  const char* Name;

  // plane[i] = green + red of pixel i of `rgb` (blue, green, red bytes); low and high become
  // the least and the greatest value written. count >= 1.
  void (*IntensityRange)(const std::uint8_t* rgb, std::int32_t count, std::int16_t* plane,
                         std::int16_t& low, std::int16_t& high);

  // The contrast stretch of values in low..high (low < high): v becomes
  // RoundToInt32((v - low) * (511.0 / (high - low))), written to `out` and, unless null, to
  // `copy`. `in` may be `out`.
  void (*Stretch)(const std::int16_t* in, std::int32_t count, std::int16_t low, std::int16_t high,
                  std::int16_t* out, std::int16_t* copy);

  // Grey rendering: every channel of pixel i becomes the low byte of plane[i] >> 1, in `rgb`
  // and, unless null, in `copy` too (the two do not overlap).
  void (*Grey)(const std::int16_t* plane, std::int32_t count, std::uint8_t* rgb,
               std::uint8_t* copy);

  // The foreground sums of a whole plane (FrameWidth x FrameHeight).
  ForegroundTotals (*ForegroundSums)(const std::int16_t* plane, const std::int16_t* background);

  // A foreground measurement's one pass over rows firstRow..firstRow + rows - 1 of whole
  // planes: returns those rows' foreground sums of `plane` against `background` (rows counted
  // from the plane's first) and marks in `marks` the foreground pixels whose value is not 0;
  // then background[i] = (background[i] + stretched[i]) >> 1 and plane[i] = stretched[i].
  // `background` is distinct from the others; `stretched` may be `plane` itself, which then
  // keeps its values. Other rows are not touched.
  ForegroundTotals (*ForegroundPass)(std::int16_t* plane, std::int16_t* background,
                                     const std::int16_t* stretched, std::uint16_t* marks,
                                     std::int32_t firstRow, std::int32_t rows);

  // Counts each pixel marked in `marks` into histogram[Manhattan distance from the centre]
  // (centre column, row). The histogram is not cleared.
  void (*CountDistances)(const std::uint16_t* marks, std::int32_t centreColumn,
                         std::int32_t centreRow, std::int16_t* histogram);

  // Sums of absolute differences between a template (rows of `width` values, row stride
  // FrameWidth) and the windows of a whole plane whose left column is firstColumn + c and whose
  // top row is firstRow + r, for c < columns and r < rows: scores[r * columns + c].
  // Every window lies inside the plane; a sum that exceeds the int32 range is undefined.
  void (*TemplateScores)(const std::int16_t* plane, const std::int16_t* templ, std::int32_t width,
                         std::int32_t height, std::int32_t firstColumn, std::int32_t columns,
                         std::int32_t firstRow, std::int32_t rows, std::int32_t* scores);
};

const KernelTable& PortableKernels();

// The AVX2 build, or null when the processor or the compiler cannot run it.
const KernelTable* Avx2Kernels();

// The AVX-512 build (F, BW, VL, DQ; VBMI and VNNI where present), or null when the processor or the
// compiler cannot run it.
const KernelTable* Avx512Kernels();

// The build named `request` ("portable", "avx2", "avx512") when this processor runs it;
// otherwise (no name, an unknown name or a build the processor cannot run) the fastest build it
// runs.
const KernelTable& ChooseKernels(const char* request);

// The build that the frame core uses: ChooseKernels of the environment variable
// VANTREL_KERNELS, read on first use. Lets the tests run every build on one machine.
const KernelTable& Kernels();

}  // namespace vantrel::kernels
