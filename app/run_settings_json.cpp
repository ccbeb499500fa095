/*
 * Assembles a run's settings as JSON text by hand, one key a line, and hands the result to
 * WriteWholeFile. Text values pass through JsonString, which quotes and escapes them; numbers are
 * written bare.
 */
#include "app/run_settings_json.h"

#include <charconv>

#include "app/output_target.h"

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "unknown"
#endif

namespace vantrel {

namespace {

// Without a precision, to_chars gives the shortest text that reads back as the same double,
// whatever the locale.
std::string JsonNumber(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// A whole rate drops its denominator: 25/1 gives "25", while 30000/1001 stays "30000/1001".
std::string RateText(const FrameRate& rate) {
  std::string text = std::to_string(rate.numerator);
  if (rate.denominator != 1) text += "/" + std::to_string(rate.denominator);
  return text;
}

}  // namespace

std::string JsonString(const std::string& text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string json = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
    // characters below; as unsigned they are copied unchanged, which keeps UTF-8 text intact.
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
                            std::int64_t framesHandled, int exitStatus, const RunTrouble& trouble) {
  std::string json = "{\n";
  json += "  \"program\": " + JsonString("vantrel-" + geometry.Name()) + ",\n";
  json += "  \"version\": " + JsonString(VANTREL_VERSION) + ",\n";
  json += "  \"geometry\": " + JsonString(geometry.Name()) + ",\n";
  json += "  \"source\": " + JsonString(options.sourceArgument) + ",\n";
  json += "  \"fps\": " + JsonString(RateText(options.source.rate)) + ",\n";
  // An unset count becomes null, which keeps it distinct from 0.
  json += "  \"frames\": " + (options.frames ? std::to_string(*options.frames) : "null") + ",\n";
  json += "  \"events\": [";
  for (std::size_t i = 0; i < options.events.size(); ++i) {
    // The separator goes before each event but the first, so there is no trailing comma and an
    // empty list gives [].
    json += i == 0 ? "" : ", ";
    json += JsonString(EventText(options.events[i]));
  }
  json += "],\n";
  json += "  \"loss_threshold\": " + JsonNumber(options.lossThreshold) + ",\n";
  json += "  \"frames_handled\": " + std::to_string(framesHandled) + ",\n";
  json +=
      "  \"failure\": " + (trouble.failure.empty() ? "null" : JsonString(trouble.failure)) + ",\n";
  // An empty string means that no signal ended the run, and is written as null.
  json += "  \"interrupted\": " +
          (trouble.interrupted.empty() ? "null" : JsonString(trouble.interrupted)) + ",\n";
  json += "  \"rows_not_written\": " + std::to_string(trouble.rowsNotWritten) + ",\n";
  json += "  \"exit_status\": " + std::to_string(exitStatus) + "\n";
  json += "}\n";
  return json;
}

bool WriteRunSettings(const std::string& path, const Geometry& geometry,
                      const ProgramOptions& options, std::int64_t framesHandled, int exitStatus,
                      const RunTrouble& trouble, std::string& error) {
  // The whole text is built before WriteWholeFile is called.
  return WriteWholeFile(
      path, RunSettingsJson(geometry, options, framesHandled, exitStatus, trouble), error);
}

}  // namespace vantrel
