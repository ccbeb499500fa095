/*
 * Turns command-line text into a CaptureSource or a FrameRate. A source argument is never refused,
 * so a mistyped name comes back as a path like the others; a rate is refused with nullopt unless
 * its whole text is valid.
 */
#include "platform/capture_source.h"

#include <charconv>

#include "platform/sequence_pattern.h"

namespace vantrel {

namespace {

std::optional<std::int32_t> ParsePositive(std::string_view text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so "30x" is caught by stop != end; a
  // number too large for 32 bits sets error.
  if (text.empty() || error != std::errc() || stop != end || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

CaptureSource ParseSourceArgument(const std::string& argument) {
  CaptureSource source;
  if (argument == "test") {
    source.kind = CaptureSource::Kind::TestScene;
  } else if (ParseSequencePattern(argument)) {
    source.kind = CaptureSource::Kind::ImageSequence;
    source.path = argument;
  } else {
    source.kind = CaptureSource::Kind::VideoFile;
    source.path = argument;
  }
  return source;
}

std::optional<FrameRate> ParseFrameRate(const std::string& text) {
  const std::string_view view(text);
  const std::size_t slash = view.find('/');
  // Without a slash, npos takes the whole text. "30/" leaves an empty denominator, which
  // ParsePositive refuses.
  const auto numerator = ParsePositive(view.substr(0, slash));
  if (!numerator) return std::nullopt;
  if (slash == std::string_view::npos) return FrameRate{*numerator, 1};
  const auto denominator = ParsePositive(view.substr(slash + 1));
  if (!denominator) return std::nullopt;
  return FrameRate{*numerator, *denominator};
}

}  // namespace vantrel
