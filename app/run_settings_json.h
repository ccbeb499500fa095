// The settings file written beside the replay's output (FILE.json): what was run, so that a
// result can be made again, how many frames were handled and how the run ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/program_options.h"

namespace vantrel {

// `geometry`: the program's frame size, which names it. `firstUnmatchedFrame`: in the replay of
// a recording that lacks frames of its session, the first row that cannot match the session's.
std::string RunSettingsJson(const Geometry& geometry, const ProgramOptions& options,
                            std::int64_t framesHandled, int exitStatus,
                            std::optional<std::int64_t> firstUnmatchedFrame = std::nullopt);

// False when the file cannot be written.
bool WriteRunSettings(const std::string& path, const Geometry& geometry,
                      const ProgramOptions& options, std::int64_t framesHandled, int exitStatus,
                      std::optional<std::int64_t> firstUnmatchedFrame = std::nullopt);

// A JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace vantrel
