#include "app/common/run_settings_json.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/common/output_target.h"

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "unknown"
#endif

namespace vantrel {

namespace {

// The members in the order they are written.
using Json = nlohmann::ordered_json;

// A string as JSON has it, quotes included. Bytes that are not UTF-8 become U+FFFD, so that
// an odd file name still gives a file any JSON reader takes.
std::string StringText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A value on one line: an array's elements after ", ", a number as the shortest text that reads
// back as the same double, whatever the locale.
std::string ValueText(const Json& value) {
  if (value.is_array()) {
    std::string text = "[";
    for (std::size_t i = 0; i < value.size(); ++i) {
      text += i == 0 ? "" : ", ";
      text += ValueText(value[i]);
    }
    return text + "]";
  }
  if (value.is_number_float()) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value.get<double>());
    return std::string(text, result.ptr);
  }
  return StringText(value);
}

// One member a line, indented by two spaces.
std::string DocumentText(const Json& document) {
  std::string text = "{\n";
  bool first = true;
  for (const auto& [key, value] : document.items()) {
    text += first ? "  " : ",\n  ";
    first = false;
    text += StringText(key) + ": " + ValueText(value);
  }
  return text + "\n}\n";
}

std::string RateText(const FrameRate& rate) {
  std::string text = std::to_string(rate.numerator);
  if (rate.denominator != 1) text += "/" + std::to_string(rate.denominator);
  return text;
}

// The checksums of a recording's frames are no events: frames_checked counts them.
Json EventList(const std::vector<SessionEvent>& events) {
  Json list = Json::array();
  for (const SessionEvent& event : events)
    if (event.kind != SessionEvent::Kind::Checksum) list.push_back(EventText(event));
  return list;
}

// A text that is absent when empty.
Json TextOrNull(const std::string& text) { return text.empty() ? Json() : Json(text); }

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

std::string JsonString(const std::string& text) { return StringText(Json(text)); }

std::string RunSettingsJson(const Geometry& geometry, const ProgramOptions& options,
                            std::int64_t framesHandled, int exitStatus, const RunFacts& facts) {
  const std::optional<FrameRate> rate =
      facts.rate ? facts.rate : UsedFrameRate(options.source, StreamTiming{});
  const bool camera = options.source.kind == CaptureSource::Kind::Device;
  Json settings = Json::object();
  settings["program"] = "vantrel-" + geometry.Name();
  settings["version"] = VANTREL_VERSION;
  settings["geometry"] = geometry.Name();
  // A camera is named by its number, as --device takes it.
  settings["source"] = camera ? Json() : Json(options.sourceArgument);
  if (camera) settings["device"] = options.source.deviceIndex;
  settings["fps"] = rate ? Json(RateText(*rate)) : Json();
  settings["frames"] = options.frames ? Json(*options.frames) : Json();
  settings["events"] = EventList(options.events);
  settings["events_not_run"] = EventList(facts.eventsNotRun);
  settings["frames_missing"] = facts.framesMissing;
  settings["first_missing_after_frame"] =
      facts.framesMissing > 0 ? Json(facts.firstMissingAfter) : Json();
  settings["frames_damaged"] = facts.framesDamaged;
  settings["first_damaged_frame"] =
      facts.framesDamaged > 0 ? Json(facts.firstDamagedFrame) : Json();
  settings["frames_checked"] = facts.framesChecked;
  settings["loss_threshold"] = options.lossThreshold;
  settings["frames_handled"] = framesHandled;
  settings["failure"] = TextOrNull(facts.failure);
  settings["interrupted"] = TextOrNull(facts.interrupted);
  settings["rows_not_written"] = facts.rowsNotWritten;
  if (facts.firstUnmatchedFrame)
    settings["first_frame_not_matching_session"] = *facts.firstUnmatchedFrame;
  // To a tenth of a minute: the rate it follows is an estimate.
  settings["recording_minutes_left"] =
      facts.recordingMinutesLeft ? Json(std::round(*facts.recordingMinutesLeft * 10.0) / 10.0)
                                 : Json();
  settings["exit_status"] = exitStatus;
  return DocumentText(settings);
}

MaybeFailure WriteRunSettings(const std::string& path, const Geometry& geometry,
                              const ProgramOptions& options, std::int64_t framesHandled,
                              int exitStatus, const RunFacts& facts) {
  return WriteWholeFile(path, RunSettingsJson(geometry, options, framesHandled, exitStatus, facts));
}

}  // namespace vantrel
