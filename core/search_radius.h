// How far round its last place the tracker looks for the patch, in pixels each way: an object
// that moves farther between two frames is lost.
#pragma once

#include <cstdint>

namespace vantrel {

inline constexpr std::int32_t SearchRadius = 10;

}  // namespace vantrel
