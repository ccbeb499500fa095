/*
 * Copies a patch of the picture into the state's template and finds where it fits best again. The
 * search reads both patch and size from the state, so it uses what the last successful
 * ExtractTemplate stored. FindTemplate clips the positions to the frame, has the pixel kernels
 * score them band by band into a fixed buffer, and reduces each band to the best score and a
 * running sum.
 */
#include "core/template_search.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "core/frame_geometry.h"
#include "core/pixel_kernels.h"

namespace vantrel {

bool ExtractTemplate(FrameState& state, std::int32_t x, std::int32_t top, std::int32_t width,
                     std::int32_t height) {
  // 64-bit arithmetic so that no argument, however wild, can overflow the checks.
  if (width < 1 || height < 1 || x < 0 || top < 0 || std::int64_t{x} + width > FrameWidth ||
      std::int64_t{top} + height > FrameHeight) {
    return false;
  }
  for (std::int32_t i = 0; i < height; ++i) {
    const std::int16_t* source = &state.IntensityPlane[(top + i) * FrameWidth + x];
    // The patch goes to the plane's top left corner but keeps the frame's stride: template row i
    // starts at i * FrameWidth whatever the patch's width.
    std::int16_t* dest = &state.TemplatePlane[i * FrameWidth];
    for (std::int32_t j = 0; j < width; ++j) dest[j] = source[j];
  }
  state.TemplateWidth = width;
  state.TemplateHeight = height;
  return true;
}

std::int32_t TemplateDistance(const FrameState& state, std::int32_t x, std::int32_t top) {
  std::int32_t sum = 0;
  for (std::int32_t i = 0; i < state.TemplateHeight; ++i) {
    const std::int16_t* templ = &state.TemplatePlane[i * FrameWidth];
    const std::int16_t* window = &state.IntensityPlane[(top + i) * FrameWidth + x];
    for (std::int32_t j = 0; j < state.TemplateWidth; ++j) {
      sum += std::abs(templ[j] - window[j]);
    }
  }
  return sum;
}

std::int32_t FindTemplate(const FrameState& state, std::int32_t x, std::int32_t top,
                          std::int32_t radius, std::int32_t& outX, std::int32_t& outTop,
                          SearchSpread* spread) {
  // Clipping keeps each window whole inside the frame: x = 3 with radius 10 starts at column 0,
  // not -7. A centre too far outside leaves last below first, and nothing is scored.
  const std::int32_t firstColumn = std::max(0, x - radius);
  const std::int32_t lastColumn = std::min(FrameWidth - state.TemplateWidth, x + radius);
  const std::int32_t firstRow = std::max(0, top - radius);
  const std::int32_t lastRow = std::min(FrameHeight - state.TemplateHeight, top + radius);

  outX = FrameWidth / 2;
  outTop = FrameHeight - FrameHeight / 2 - state.TemplateHeight;
  std::int32_t best = NoMatchScore;
  std::int64_t scoreSum = 0;
  if (firstColumn <= lastColumn && firstRow <= lastRow) {
    // Every position is scored, a band of rows at a time from the lowest band up, and the scores
    // are scanned in the order of the positions: rows upwards, each from the left.
    std::array<std::int32_t, 8192> scores;
    const std::int32_t columns = lastColumn - firstColumn + 1;
    // 8192 scores hold 390 whole rows of 21 columns, the full width for a radius of 10, so such a
    // search takes one band.
    const std::int32_t bandRows = std::max(1, static_cast<std::int32_t>(scores.size()) / columns);
    for (std::int32_t bandEnd = lastRow; bandEnd >= firstRow; bandEnd -= bandRows) {
      const std::int32_t rows = std::min(bandRows, bandEnd - firstRow + 1);
      const std::int32_t bandTop = bandEnd - rows + 1;
      kernels::Kernels().TemplateScores(state.IntensityPlane.data(), state.TemplatePlane.data(),
                                        state.TemplateWidth, state.TemplateHeight, firstColumn,
                                        columns, bandTop, rows, scores.data());
      // Row 0 of the buffer is the band's top, so rows are read backwards to keep the upward order
      // across bands.
      for (std::int32_t r = rows - 1; r >= 0; --r) {
        for (std::int32_t c = 0; c < columns; ++c) {
          const std::int32_t distance = scores[r * columns + c];
          scoreSum += distance;
          // Strictly less, so a later tie never replaces the first best; a score of 1000000 or
          // more still adds to the sum but is no match.
          if (distance < best) {
            best = distance;
            outX = firstColumn + c;
            outTop = bandTop + r;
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
  return best;
}

}  // namespace vantrel
