// Template extraction and the exhaustive sum-of-absolute-differences search.
//
// Positions are columns and picture rows (row 0 at the top) of a state's IntensityPlane; the
// template is the state's.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

namespace vantrel {

inline constexpr std::int32_t NoMatchScore = 1000000;

// The tracking takes its template from the rows one below its rectangle, and centres its search
// one row above the rectangle: the program it reimplements did so, and its tracks are kept as it
// gave them. So a still object is found two rows below the search's centre, and the rectangle
// lies one row above the window that matched.
constexpr std::int32_t TemplateTopOf(std::int32_t rectangleTop) { return rectangleTop + 1; }
constexpr std::int32_t RectangleTopOf(std::int32_t templateTop) { return templateTop - 1; }
constexpr std::int32_t SearchCentreTopOf(std::int32_t rectangleTop) { return rectangleTop - 1; }

// What a search saw besides its best position: the sum of the scores of every position it
// scored and how many there were, so that a caller can tell how distinct the best match is.
struct SearchSpread {
  std::int64_t scoreSum = 0;
  std::int32_t positions = 0;
};

// Copies the block of IntensityPlane with left column x and top row `top` into the template.
// False, changing nothing, when the size is not positive or the block does not fit the plane.
bool ExtractTemplate(FrameState& state, std::int32_t x, std::int32_t top, std::int32_t width,
                     std::int32_t height);

// Sum of absolute differences between the template and the window of IntensityPlane whose
// left column is x and whose top row is `top`. No bounds are checked.
std::int32_t TemplateDistance(const FrameState& state, std::int32_t x, std::int32_t top);

// Searches up to `radius` pixels around the window whose left column is x and whose top row is
// `top`. Returns the best score below NoMatchScore (or NoMatchScore) and the window found: outX
// its left column, outTop its top row. The windows are scanned from the lowest row upwards, each
// row from the left, and the first best wins: ties go to the lowest row, then the leftmost
// column. Without a match the window at the picture's middle column whose bottom row lies just
// above the middle row is reported. `spread`, when given, receives the sum and number of the
// scores of every position searched.
std::int32_t FindTemplate(const FrameState& state, std::int32_t x, std::int32_t top,
                          std::int32_t radius, std::int32_t& outX, std::int32_t& outTop,
                          SearchSpread* spread = nullptr);

}  // namespace vantrel
