/*
 * Splits a sequence path around its single number conversion and later joins the pieces around an
 * index to name one image. The parser stores literal text, width and padding apart, so the name
 * builder needs no format string. The time calculation is separate and uses integers only.
 */
#include "platform/sequence_pattern.h"

#include <cctype>

namespace vantrel {

namespace {

// Exact 128-bit arithmetic keeps fractional rates such as 30000/1001 free of rounding.
__extension__ typedef unsigned __int128 WideUnsigned;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::optional<SequencePattern> ParseSequencePattern(const std::string& path) {
  SequencePattern pattern;
  bool haveNumber = false;
  std::string* text = &pattern.prefix;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      *text += path[i];
      continue;
    }
    if (i + 1 < path.size() && path[i + 1] == '%') {
      *text += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool zeroPadded = false;
    if (j < path.size() && path[j] == '0') {
      zeroPadded = true;
      ++j;
    }
    std::int32_t width = 0;
    while (j < path.size() && IsDigit(path[j])) {
      width = width * 10 + (path[j] - '0');
      // Checked after each digit, so a long run of digits cannot overflow `width`: "%018d" passes,
      // "%19d" is refused.
      if (width > 18) return std::nullopt;
      ++j;
    }
    if (j >= path.size() || (path[j] != 'd' && path[j] != 'i' && path[j] != 'u')) {
      return std::nullopt;
    }
    if (haveNumber) return std::nullopt;
    haveNumber = true;
    pattern.width = width;
    pattern.padding = zeroPadded ? '0' : ' ';
    text = &pattern.suffix;
    // Leaves `i` on the conversion letter; the loop's own step then moves past it.
    i = j;
  }
  if (!haveNumber) return std::nullopt;
  return pattern;
}

std::string SequenceFileName(const SequencePattern& pattern, std::int64_t index) {
  std::string digits = std::to_string(index);
  if (static_cast<std::int32_t>(digits.size()) < pattern.width) {
    digits.insert(0, static_cast<std::size_t>(pattern.width) - digits.size(), pattern.padding);
  }
  return pattern.prefix + digits + pattern.suffix;
}

std::int64_t FrameTimeNs(std::int64_t index, FrameRate rate) {
  // Multiplies before the one division, so only the final result is cut: index 1 at 30000/1001
  // gives 1001 * 10^9 / 30000 = 33366666 ns.
  const WideUnsigned scaled = static_cast<WideUnsigned>(index) * 1'000'000'000u *
                              static_cast<WideUnsigned>(rate.denominator);
  return static_cast<std::int64_t>(scaled / static_cast<WideUnsigned>(rate.numerator));
}

}  // namespace vantrel
