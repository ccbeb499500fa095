// The settings file written beside the replay's output (FILE.json): what was run, so that a
// result can be made again, how many frames were handled and how the run ended.
#pragma once

#include <cstdint>
#include <string>

#include "app/program_options.h"

namespace vantrel {

// `geometry`: the program's frame size, which names it.
std::string RunSettingsJson(const Geometry& geometry, const ProgramOptions& options,
                            std::int64_t framesHandled, int exitStatus);

// False when the file cannot be written.
bool WriteRunSettings(const std::string& path, const Geometry& geometry,
                      const ProgramOptions& options, std::int64_t framesHandled, int exitStatus);

// A JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace vantrel
