// The video window's modes and the constants of its automatic acquisition.
#pragma once

#include "ports/video_mode.h"

namespace vantrel {

inline constexpr double DensityThreshold = 200.0;
inline constexpr int AutoTrackTimeoutMs = 5000;

// The mode's name in the track CSV ("live", "manual", "auto", "watch"; "unknown" otherwise).
const char* ModeName(VideoMode mode);

}  // namespace vantrel
