// The rows of the headless replay's output.
#pragma once

#include <cstdint>
#include <string>

#include "core/frame_geometry.h"

namespace vantrel {

struct TrackRow {
  std::int64_t frame = 0;
  std::uint8_t mode = 0;
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  TPoint centroid;
  std::int32_t radius = 0;
  double density = 0.0;
};

inline constexpr const char* TrackCsvHeader =
    "frame,mode,left,top,right,bottom,cx,cy,radius,density";

// One line without its end; the density is written so that it reads back as the same double.
std::string FormatTrackRow(const TrackRow& row);

// The shortest decimal that reads back as the same double; "inf" for infinity.
std::string FormatDensity(double density);

}  // namespace vantrel
