// A point of the picture and the integer helpers that every layer shares; free of the frame
// size, so that code built once for both geometries can use them.
#pragma once

#include <cstdint>

namespace vantrel {

struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

inline constexpr std::int32_t Max(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
inline constexpr std::int32_t Min(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

}  // namespace vantrel
