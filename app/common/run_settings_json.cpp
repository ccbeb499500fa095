#include "app/run_settings_json.h"

#include <charconv>

#include "app/output_target.h"

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "unknown"
#endif

namespace vantrel {

namespace {

std::string JsonNumber(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string RateText(const FrameRate& rate) {
  std::string text = std::to_string(rate.numerator);
  if (rate.denominator != 1) text += "/" + std::to_string(rate.denominator);
  return text;
}

std::string EventList(const std::vector<SessionEvent>& events) {
  std::string json = "[";
  for (std::size_t i = 0; i < events.size(); ++i) {
    json += i == 0 ? "" : ", ";
    json += JsonString(EventText(events[i]));
  }
  return json + "]";
}

}  // namespace

std::optional<FrameRate> UsedFrameRate(const CaptureSource& source, const StreamTiming& timing) {
  switch (source.kind) {
    case CaptureSource::Kind::ImageSequence:
      return source.rate;
    case CaptureSource::Kind::TestScene:
      return FrameRate{30, 1};
    case CaptureSource::Kind::VideoFile:
    case CaptureSource::Kind::Device:
      break;
  }
  if (timing.rateNumerator <= 0 || timing.rateDenominator <= 0) return std::nullopt;
  return FrameRate{timing.rateNumerator, timing.rateDenominator};
}

std::string JsonString(const std::string& text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\t') {
      json += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      json += "\\u00";
      json += Hex[byte >> 4];
      json += Hex[byte & 15];
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string RunSettingsJson(const Geometry& geometry, const ProgramOptions& options,
                            std::int64_t framesHandled, int exitStatus, const RunFacts& facts) {
  const std::optional<FrameRate> rate =
      facts.rate ? facts.rate : UsedFrameRate(options.source, StreamTiming{});
  const bool camera = options.source.kind == CaptureSource::Kind::Device;
  std::string json = "{\n";
  json += "  \"program\": " + JsonString("vantrel-" + geometry.Name()) + ",\n";
  json += "  \"version\": " + JsonString(VANTREL_VERSION) + ",\n";
  json += "  \"geometry\": " + JsonString(geometry.Name()) + ",\n";
  // A camera is named by its number, as --device takes it.
  json += "  \"source\": " + (camera ? "null" : JsonString(options.sourceArgument)) + ",\n";
  if (camera) json += "  \"device\": " + std::to_string(options.source.deviceIndex) + ",\n";
  json += "  \"fps\": " + (rate ? JsonString(RateText(*rate)) : "null") + ",\n";
  json += "  \"frames\": " + (options.frames ? std::to_string(*options.frames) : "null") + ",\n";
  json += "  \"events\": " + EventList(options.events) + ",\n";
  json += "  \"events_not_run\": " + EventList(facts.eventsNotRun) + ",\n";
  json += "  \"frames_missing\": " + std::to_string(facts.framesMissing) + ",\n";
  json += "  \"first_missing_after_frame\": " +
          (facts.framesMissing > 0 ? std::to_string(facts.firstMissingAfter) : "null") + ",\n";
  json += "  \"loss_threshold\": " + JsonNumber(options.lossThreshold) + ",\n";
  json += "  \"frames_handled\": " + std::to_string(framesHandled) + ",\n";
  json += "  \"failure\": " + (facts.failure.empty() ? "null" : JsonString(facts.failure)) + ",\n";
  json +=
      "  \"interrupted\": " + (facts.interrupted.empty() ? "null" : JsonString(facts.interrupted)) +
      ",\n";
  json += "  \"rows_not_written\": " + std::to_string(facts.rowsNotWritten) + ",\n";
  if (facts.firstUnmatchedFrame) {
    json +=
        "  \"first_frame_not_matching_session\": " + std::to_string(*facts.firstUnmatchedFrame) +
        ",\n";
  }
  json += "  \"exit_status\": " + std::to_string(exitStatus) + "\n";
  json += "}\n";
  return json;
}

bool WriteRunSettings(const std::string& path, const Geometry& geometry,
                      const ProgramOptions& options, std::int64_t framesHandled, int exitStatus,
                      const RunFacts& facts, std::string& error) {
  return WriteWholeFile(path, RunSettingsJson(geometry, options, framesHandled, exitStatus, facts),
                        error);
}

}  // namespace vantrel
