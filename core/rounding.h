// Conversion of real values to integers: nearest integer, ties to the even neighbour.
#pragma once

#include <cmath>
#include <cstdint>

namespace vantrel {

// Rounds half to even regardless of the thread's floating-point rounding mode.
inline double RoundHalfEven(double value) {
  const double floored = std::floor(value);
  const double fraction = value - floored;
  if (fraction > 0.5) return floored + 1.0;
  if (fraction < 0.5) return floored;
  return std::fmod(floored, 2.0) == 0.0 ? floored : floored + 1.0;
}

inline std::int32_t RoundToInt32(double value) {
  return static_cast<std::int32_t>(RoundHalfEven(value));
}

}  // namespace vantrel
