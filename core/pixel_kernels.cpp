/*
 * Defines the pixel loops in plain scalar form and picks the build of them that the program runs.
 * ChooseKernels weighs the portable table against the AVX2 and AVX-512 ones, and Kernels keeps
 * that choice for the whole process. In a measurement, ForegroundPass leaves marks that
 * CountDistances later turns into a histogram around a centre. A changed result here must be
 * matched in the vector builds, and the AVX2 TemplateScores also calls the portable one for
 * negative values.
 */
#include "core/pixel_kernels.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "core/foreground_measure.h"
#include "core/rounding.h"

namespace vantrel::kernels {
namespace {

void IntensityRange(const std::uint8_t* rgb, std::int32_t count, std::int16_t* plane,
                    std::int16_t& low, std::int16_t& high) {
  // Both bounds start at the opposite end of the range, so the first pixel already sets them
  // correctly; a count of 0 would leave low above high.
  std::int16_t least = 510;  // green + red lies in 0..510
  std::int16_t greatest = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const auto value = static_cast<std::int16_t>(rgb[3 * i + 1] + rgb[3 * i + 2]);
    plane[i] = value;
    least = value < least ? value : least;
    greatest = value > greatest ? value : greatest;
  }
  low = least;
  high = greatest;
}

void Stretch(const std::int16_t* in, std::int32_t count, std::int16_t low, std::int16_t high,
             std::int16_t* out, std::int16_t* copy) {
  // Indexed by value - low, which is at most 65535.
  std::array<std::int16_t, 65536> table;
  // The subtraction is done in int, so even -32768 and 32767 give 65535 without overflow. A span
  // of 0 must be excluded by the caller.
  const std::int32_t span = high - low;
  const double scale = 511.0 / span;
  // Only entries 0..span are filled, so every input must lie in low..high. With low 100 and high
  // 356 the scale is about 1.996, and 200 becomes 200 (199.6 rounded) while 356 becomes 511.
  for (std::int32_t offset = 0; offset <= span; ++offset) {
    table[offset] = static_cast<std::int16_t>(RoundToInt32(offset * scale));
  }
  for (std::int32_t i = 0; i < count; ++i) {
    // The input is read before the output is written, which lets `in` be `out`.
    const std::int16_t value = table[in[i] - low];
    out[i] = value;
    if (copy) copy[i] = value;
  }
}

void Grey(const std::int16_t* plane, std::int32_t count, std::uint8_t* rgb, std::uint8_t* copy) {
  for (std::int32_t i = 0; i < count; ++i) {
    const auto grey = static_cast<std::uint8_t>(plane[i] >> 1);
    rgb[3 * i] = grey;
    rgb[3 * i + 1] = grey;
    rgb[3 * i + 2] = grey;
  }
  if (copy) std::memcpy(copy, rgb, 3 * static_cast<std::size_t>(count));
}

ForegroundTotals ForegroundSums(const std::int16_t* plane, const std::int16_t* background) {
  ForegroundTotals sums;
  for (std::int32_t r = 0; r < FrameHeight; ++r) {
    const std::int16_t* line = plane + r * FrameWidth;
    const std::int16_t* back = background + r * FrameWidth;
    std::int64_t rowSum = 0;
    for (std::int32_t c = 0; c < FrameWidth; ++c) {
      const std::int32_t value = line[c];
      // Strictly greater: a difference equal to the threshold is still background.
      if (std::abs(value - back[c]) > ForegroundThreshold) {
        ++sums.Count;
        rowSum += value;
        sums.SumX += std::int64_t{value} * c;
      }
    }
    sums.Sum += rowSum;
    // One multiplication per row replaces one per pixel: values 10 and 20 in row 3 add 30 to Sum
    // and 90 to SumY.
    sums.SumY += rowSum * r;
  }
  return sums;
}

ForegroundTotals ForegroundPass(std::int16_t* plane, std::int16_t* background,
                                const std::int16_t* stretched, std::uint16_t* marks,
                                std::int32_t firstRow, std::int32_t rows) {
  ForegroundTotals sums;
  // Rows keep their absolute numbers, so totals of separate row ranges can be added up with +=.
  for (std::int32_t r = firstRow; r < firstRow + rows; ++r) {
    std::int16_t* line = plane + r * FrameWidth;
    std::int16_t* back = background + r * FrameWidth;
    const std::int16_t* next = stretched + r * FrameWidth;
    std::uint16_t* rowMarks = marks + r * MarkRowElements;
    // Marks are only ORed in below, so bits of an earlier frame must be cleared first.
    std::fill_n(rowMarks, MarkRowElements, std::uint16_t{0});
    std::int64_t rowSum = 0;
    for (std::int32_t c = 0; c < FrameWidth; ++c) {
      const std::int32_t value = line[c];
      if (std::abs(value - back[c]) > ForegroundThreshold) {
        ++sums.Count;
        rowSum += value;
        sums.SumX += std::int64_t{value} * c;
        // A foreground pixel of value 0 is counted but gets no mark, so Count can exceed the
        // number of marks.
        if (value != 0)
          rowMarks[c / 16] = static_cast<std::uint16_t>(rowMarks[c / 16] | 1u << c % 16);
      }
      // Updated only after the comparison, which needs the old background. The shift rounds down:
      // 101 and 200 give 150.
      back[c] = static_cast<std::int16_t>((back[c] + next[c]) >> 1);
      line[c] = next[c];
    }
    sums.Sum += rowSum;
    sums.SumY += rowSum * r;
  }
  return sums;
}

void CountDistances(const std::uint16_t* marks, std::int32_t centreColumn, std::int32_t centreRow,
                    std::int16_t* histogram) {
  for (std::int32_t r = 0; r < FrameHeight; ++r) {
    const std::int32_t rowDistance = std::abs(centreRow - r);
    for (std::int32_t c = 0; c < FrameWidth; ++c) {
      // Column 37 is bit 5 of element 2 in its row.
      if (marks[r * MarkRowElements + c / 16] >> c % 16 & 1u) {
        // With the centre at column 10, row 5, a mark at column 7, row 9 lands in bin 3 + 4 = 7.
        // The histogram must reach the farthest marked pixel.
        ++histogram[std::abs(centreColumn - c) + rowDistance];
      }
    }
  }
}

void TemplateScores(const std::int16_t* plane, const std::int16_t* templ, std::int32_t width,
                    std::int32_t height, std::int32_t firstColumn, std::int32_t columns,
                    std::int32_t firstRow, std::int32_t rows, std::int32_t* scores) {
  for (std::int32_t r = 0; r < rows; ++r) {
    for (std::int32_t c = 0; c < columns; ++c) {
      std::int32_t sum = 0;
      for (std::int32_t i = 0; i < height; ++i) {
        // Template rows lie FrameWidth apart, not `width`, just like the plane's rows.
        const std::int16_t* t = templ + i * FrameWidth;
        const std::int16_t* w = plane + (firstRow + r + i) * FrameWidth + firstColumn + c;
        for (std::int32_t j = 0; j < width; ++j) sum += std::abs(t[j] - w[j]);
      }
      scores[r * columns + c] = sum;
    }
  }
}

}  // namespace

const KernelTable& PortableKernels() {
  // The entries are positional and must follow the order of KernelTable's fields.
  static constexpr KernelTable portable = {"portable",     IntensityRange, Stretch,
                                           Grey,           ForegroundSums, ForegroundPass,
                                           CountDistances, TemplateScores};
  return portable;
}

const KernelTable& ChooseKernels(const char* request) {
  // Every build that this processor runs, the fastest first.
  const KernelTable* const builds[] = {Avx512Kernels(), Avx2Kernels(), &PortableKernels()};
  const KernelTable* best = nullptr;
  for (const KernelTable* build : builds) {
    if (!build) continue;
    // The fallback is the first available build, yet the loop goes on, so a slower build can still
    // be picked by name. The portable entry is never null, so `best` is always set.
    if (!best) best = build;
    if (request && std::strcmp(request, build->Name) == 0) return *build;
  }
  return *best;
}

const KernelTable& Kernels() {
  // Initialised once, even with several threads calling; later changes to the variable have no
  // effect. When it is unset, the null request selects the fastest build.
  static const KernelTable& chosen = ChooseKernels(std::getenv("VANTREL_KERNELS"));
  return chosen;
}

}  // namespace vantrel::kernels
