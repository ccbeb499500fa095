// The rows of the track CSV: the headless replay's output and the windows' --output.
#pragma once

#include <cstdint>
#include <string>

#include "ports/window_ports.h"

namespace vantrel {

inline constexpr const char* TrackCsvHeader =
    "frame,mode,left,top,right,bottom,cx,cy,radius,density,time,score,lost";

// A frame's row, the same for the replay and the windows: one line without its end. A result
// without a rectangle leaves its four columns empty; score and lost are written for a tracking
// pass only. The density is written so that it reads back as the same double. Numbers never
// depend on the locale.
std::string FormatTrackRow(const FrameResult& result);

// Whole nanoseconds as seconds with exactly nine decimals: 33333333 -> "0.033333333".
std::string FormatSeconds(std::int64_t nanoseconds);

// The shortest decimal that reads back as the same double; "inf" for infinity.
std::string FormatDensity(double density);

}  // namespace vantrel
