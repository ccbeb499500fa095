// The command line of the Vantrel programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/track_loss.h"
#include "platform/capture_source.h"

namespace vantrel {

// An action of the headless replay, run after frame `frame` has been handled.
struct ReplayEvent {
  enum class Kind { Select, Right, Measure, Watch };
  std::int64_t frame = 0;
  Kind kind = Kind::Right;
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // Select only
};

struct ProgramOptions {
  bool help = false;
  bool version = false;
  bool headless = false;
  CaptureSource source;  // a camera, device 0, unless --source or --device say otherwise
  std::optional<std::int64_t> frames;
  std::vector<ReplayEvent> events;
  std::string outputPath;      // empty: standard output
  std::string sourceArgument;  // --source as given
  double lossThreshold = DefaultLossThreshold;
  std::optional<bool> progress;  // --progress / --no-progress; unset: when stderr is a terminal
};

// nullopt, with a one-line message in `error`, when the arguments are not usable.
std::optional<ProgramOptions> ParseProgramOptions(const std::vector<std::string>& arguments,
                                                  std::string& error);

std::string UsageText(const std::string& programName);

// The event as written on the command line: "12:select:1,2,30,40", "3:measure".
std::string EventText(const ReplayEvent& event);

}  // namespace vantrel
