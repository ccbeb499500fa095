// Template extraction and the exhaustive sum-of-absolute-differences search.
//
// Positions are columns and plane rows of a state's IntensityPlane (plane row 0 is the picture's
// bottom); the template is the state's.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

namespace vantrel {

inline constexpr std::int32_t NoMatchScore = 1000000;

// What a search saw besides its best position: the sum of the scores of every position it
// scored and how many there were, so that a caller can tell how distinct the best match is.
struct SearchSpread {
  std::int64_t scoreSum = 0;
  std::int32_t positions = 0;
};

// Copies the block of IntensityPlane with left column x whose rows lie just below plane row
// `row` (rows row - height .. row - 1) into the template. False, changing nothing, when the
// size is not positive or the block does not fit the plane.
bool ExtractTemplate(FrameState& state, std::int32_t x, std::int32_t row, std::int32_t width,
                     std::int32_t height);

// Sum of absolute differences between the template and the window of IntensityPlane whose
// left column is x and whose lowest plane row is row. No bounds are checked.
std::int32_t TemplateDistance(const FrameState& state, std::int32_t x, std::int32_t row);

// Searches up to `radius` pixels around the template position whose left column is x and whose
// top edge is plane row `row`. Returns the best score below NoMatchScore (or NoMatchScore) and
// the position found: outX the left column, outRow the plane row of the top edge. Ties go to
// the lowest row, then the leftmost column; without a match the picture centre is reported.
// `spread`, when given, receives the sum and number of the scores of every position searched.
std::int32_t FindTemplate(const FrameState& state, std::int32_t x, std::int32_t row,
                          std::int32_t radius, std::int32_t& outX, std::int32_t& outRow,
                          SearchSpread* spread = nullptr);

}  // namespace vantrel
