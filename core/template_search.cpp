#include "core/template_search.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "core/frame_geometry.h"
#include "core/pixel_kernels.h"

namespace vantrel {

bool ExtractTemplate(FrameState& state, std::int32_t x, std::int32_t row, std::int32_t width,
                     std::int32_t height) {
  // 64-bit arithmetic so that no argument, however wild, can overflow the checks.
  const std::int64_t start = std::int64_t{row} - height;
  if (width < 1 || height < 1 || x < 0 || start < 0 || std::int64_t{x} + width > FrameWidth ||
      start + height > FrameHeight) {
    return false;
  }
  for (std::int32_t i = 0; i < height; ++i) {
    const std::int16_t* source = &state.IntensityPlane[(start + i) * FrameWidth + x];
    std::int16_t* dest = &state.TemplatePlane[i * FrameWidth];
    for (std::int32_t j = 0; j < width; ++j) dest[j] = source[j];
  }
  state.TemplateWidth = width;
  state.TemplateHeight = height;
  return true;
}

std::int32_t TemplateDistance(const FrameState& state, std::int32_t x, std::int32_t row) {
  std::int32_t sum = 0;
  for (std::int32_t i = 0; i < state.TemplateHeight; ++i) {
    const std::int16_t* templ = &state.TemplatePlane[i * FrameWidth];
    const std::int16_t* window = &state.IntensityPlane[(row + i) * FrameWidth + x];
    for (std::int32_t j = 0; j < state.TemplateWidth; ++j) {
      sum += std::abs(templ[j] - window[j]);
    }
  }
  return sum;
}

std::int32_t FindTemplate(const FrameState& state, std::int32_t x, std::int32_t row,
                          std::int32_t radius, std::int32_t& outX, std::int32_t& outRow,
                          SearchSpread* spread) {
  const std::int32_t lowestRow = row - state.TemplateHeight + 1;
  const std::int32_t firstColumn = std::max(0, x - radius);
  const std::int32_t lastColumn = std::min(FrameWidth - state.TemplateWidth, x + radius);
  const std::int32_t firstRow = std::max(0, lowestRow - radius);
  const std::int32_t lastRow = std::min(FrameHeight - state.TemplateHeight, lowestRow + radius);

  outX = FrameWidth / 2;
  outRow = FrameHeight / 2;
  std::int32_t best = NoMatchScore;
  std::int64_t scoreSum = 0;
  if (firstColumn <= lastColumn && firstRow <= lastRow) {
    // Every position is scored, a band of rows at a time, and the scores are scanned in the
    // order of the positions: rows upwards, each from the left.
    std::array<std::int32_t, 8192> scores;
    const std::int32_t columns = lastColumn - firstColumn + 1;
    const std::int32_t bandRows = std::max(1, static_cast<std::int32_t>(scores.size()) / columns);
    for (std::int32_t bandRow = firstRow; bandRow <= lastRow; bandRow += bandRows) {
      const std::int32_t rows = std::min(bandRows, lastRow - bandRow + 1);
      kernels::Kernels().TemplateScores(state.IntensityPlane.data(), state.TemplatePlane.data(),
                                        state.TemplateWidth, state.TemplateHeight, firstColumn,
                                        columns, bandRow, rows, scores.data());
      for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
          const std::int32_t distance = scores[r * columns + c];
          scoreSum += distance;
          if (distance < best) {
            best = distance;
            outX = firstColumn + c;
            outRow = bandRow + r;
          }
        }
      }
    }
  }
  if (spread) {
    spread->scoreSum = scoreSum;
    spread->positions = firstColumn <= lastColumn && firstRow <= lastRow
                            ? (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1)
                            : 0;
  }
  outRow += state.TemplateHeight - 1;
  return best;
}

}  // namespace vantrel
