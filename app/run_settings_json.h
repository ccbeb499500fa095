// The settings file written beside the replay's output (FILE.json): what was run, so that a
// result can be made again, how many frames were handled and how the run ended.
#pragma once

#include <cstdint>
#include <string>

#include "app/program_options.h"

namespace vantrel {

// What went wrong in a run, beside its exit status.
struct RunTrouble {
  std::string failure;              // the first failure, one line; empty when nothing failed
  std::string interrupted;          // the signal that ended the run ("SIGINT"); empty when none
  std::int64_t rowsNotWritten = 0;  // rows that were decided but never reached the output
};

// `geometry`: the program's frame size, which names it.
std::string RunSettingsJson(const Geometry& geometry, const ProgramOptions& options,
                            std::int64_t framesHandled, int exitStatus,
                            const RunTrouble& trouble = {});

// Writes the file whole or not at all (see WriteWholeFile). False, with a one-line message
// giving the system's reason, when it cannot be written.
bool WriteRunSettings(const std::string& path, const Geometry& geometry,
                      const ProgramOptions& options, std::int64_t framesHandled, int exitStatus,
                      const RunTrouble& trouble, std::string& error);

// A JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace vantrel
