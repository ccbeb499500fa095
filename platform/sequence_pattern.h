// The file names of an image sequence: a path with one printf-style number (%d, %05d),
// numbered from 0. Parsed by hand so that a user's path never reaches printf.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/capture_source.h"

namespace vantrel {

struct SequencePattern {
  std::string prefix;
  std::string suffix;
  std::int32_t width = 0;  // the number is padded to this many characters, as printf does
  char padding = ' ';      // '0' for "%05d"
};

// The pattern of `path`, or nullopt when it holds no number conversion, more than one, or a
// '%' that is neither "%%" nor a number conversion ("%d", "%i", "%u", "%05d").
std::optional<SequencePattern> ParseSequencePattern(const std::string& path);

// The file name of image `index` (>= 0).
std::string SequenceFileName(const SequencePattern& pattern, std::int64_t index);

// Time of frame `index` at `rate` frames per second in whole nanoseconds, rounded down:
// floor(index * 10^9 * denominator / numerator), exact for every index >= 0.
std::int64_t FrameTimeNs(std::int64_t index, FrameRate rate);

}  // namespace vantrel
