// The rows of the track CSV: the headless replay's output and the windows' --output.
#pragma once

#include <cstdint>
#include <string>

#include "core/point.h"
#include "ports/video_mode.h"
#include "ports/window_ports.h"

namespace vantrel {

struct TrackRow {
  std::int64_t frame = 0;
  VideoMode mode = VideoMode::Live;
  bool rectangle = true;  // false: left, top, right and bottom are left empty
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  FramePoint centroid;
  std::int32_t radius = 0;
  double density = 0.0;
  std::int64_t timeNs = 0;
  bool tracked = false;  // a tracking row: score and lost are written, else left empty
  std::int32_t score = 0;
  bool lost = false;
};

// The row of frame `frame`, dispatched in `mode` at `timeNs`, as `decision` left it: its
// rectangle and the measurement, and in a tracking mode its score and loss.
TrackRow DecisionRow(std::int64_t frame, VideoMode mode, std::int64_t timeNs,
                     const FrameDecision& decision);

inline constexpr const char* TrackCsvHeader =
    "frame,mode,left,top,right,bottom,cx,cy,radius,density,time,score,lost";

// One line without its end; the density is written so that it reads back as the same double.
// Numbers never depend on the locale.
std::string FormatTrackRow(const TrackRow& row);

// Whole nanoseconds as seconds with exactly nine decimals: 33333333 -> "0.033333333".
std::string FormatSeconds(std::int64_t nanoseconds);

// The shortest decimal that reads back as the same double; "inf" for infinity.
std::string FormatDensity(double density);

}  // namespace vantrel
