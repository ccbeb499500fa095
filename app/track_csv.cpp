/*
 * Formats one replay result as a comma-separated row, with the density as round-trip decimal text.
 */
#include "app/track_csv.h"

#include <charconv>
#include <cmath>

#include "ui/video_mode.h"

namespace vantrel {

std::string FormatDensity(double density) {
  if (std::isinf(density)) return density > 0 ? "inf" : "-inf";
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, density);
  return std::string(text, result.ptr);
}

std::string FormatTrackRow(const TrackRow& row) {
  std::string line = std::to_string(row.frame);
  line += ',';
  line += ModeName(row.mode);
  // The order must match the columns of TrackCsvHeader, left to cy and then radius. Widening each
  // value to 64 bits gives the list a single element type.
  for (std::int64_t value : {std::int64_t{row.left}, std::int64_t{row.top}, std::int64_t{row.right},
                             std::int64_t{row.bottom}, std::int64_t{row.centroid.X},
                             std::int64_t{row.centroid.Y}, std::int64_t{row.radius}}) {
    line += ',';
    line += std::to_string(value);
  }
  line += ',';
  line += FormatDensity(row.density);
  return line;
}

}  // namespace vantrel
