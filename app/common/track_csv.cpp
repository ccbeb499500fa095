/*
 * Builds one track CSV row from a frame's result. FormatTrackRow appends the fields in the order
 * of TrackCsvHeader, so a change to one needs the same change in the other. The helpers hold no
 * state.
 */
#include "app/common/track_csv.h"

#include <charconv>
#include <cmath>

#include "ui/video_mode.h"  // ModeName

namespace vantrel {

namespace {

void AppendInteger(std::string& line, std::int64_t value) {
  // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
  // of room.
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  line.append(text, result.ptr);
}

}  // namespace

std::string FormatDensity(double density) {
  if (std::isinf(density)) return density > 0 ? "inf" : "-inf";
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, density);
  return std::string(text, result.ptr);
}

std::string FormatSeconds(std::int64_t nanoseconds) {
  constexpr std::int64_t PerSecond = 1000000000;
  std::string text = nanoseconds < 0 ? "-" : "";
  // Whole seconds and the remainder from the magnitude, without overflow at the lowest value.
  const std::uint64_t magnitude = nanoseconds < 0 ? 0 - static_cast<std::uint64_t>(nanoseconds)
                                                  : static_cast<std::uint64_t>(nanoseconds);
  AppendInteger(text, static_cast<std::int64_t>(magnitude / PerSecond));
  std::string fraction = std::to_string(magnitude % PerSecond);
  text += '.';
  // Zeros restore the places that the remainder lost: -1500000 gives "-", "0", "." and the seven
  // digits "1500000" after two zeros, "-0.001500000".
  text.append(9 - fraction.size(), '0');
  text += fraction;
  return text;
}

std::string FormatTrackRow(const FrameResult& row) {
  std::string line;
  AppendInteger(line, row.frame);
  line += ',';
  line += ModeName(row.mode);
  for (std::int64_t value : {std::int64_t{row.left}, std::int64_t{row.top}, std::int64_t{row.right},
                             std::int64_t{row.bottom}}) {
    // The comma stands outside the condition, so that an empty field still keeps its column and
    // each row has 13.
    line += ',';
    if (row.rectangle) AppendInteger(line, value);
  }
  for (std::int64_t value :
       {std::int64_t{row.centroid.X}, std::int64_t{row.centroid.Y}, std::int64_t{row.radius}}) {
    line += ',';
    AppendInteger(line, value);
  }
  line += ',';
  line += FormatDensity(row.density);
  line += ',';
  line += FormatSeconds(row.timeNs);
  line += ',';
  if (row.tracked) AppendInteger(line, row.score);
  line += ',';
  // Without tracking the row ends in a bare comma: the last column is empty, not 0.
  if (row.tracked) line += row.lost ? '1' : '0';
  return line;
}

}  // namespace vantrel
