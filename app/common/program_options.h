// The command line of the Vantrel programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/geometry.h"
#include "core/loss_threshold.h"
#include "platform/capture_source.h"
#include "ui/session_event.h"

namespace vantrel {

// An action of the headless replay, run after frame `frame` has been handled.
using ReplayEvent = SessionEvent;

struct ProgramOptions {
  bool help = false;
  bool version = false;
  bool headless = false;
  CaptureSource source;    // a camera, device 0, unless --source or --device say otherwise
  bool rateGiven = false;  // --fps was given
  std::optional<std::int64_t> frames;
  std::vector<ReplayEvent> events;
  std::string outputPath;      // empty: standard output
  std::string sourceArgument;  // --source as given
  double lossThreshold = DefaultLossThreshold;
  std::optional<bool> progress;  // --progress / --no-progress; unset: when stderr is a terminal
  std::string recordPath;        // windows: the recording, with its events beside it; empty: none
  bool overwrite = false;        // --overwrite: an existing recording may be replaced
  bool listDevices = false;
};

// Fails when the arguments are not usable.
OrFailure<ProgramOptions> ParseProgramOptions(const std::vector<std::string>& arguments);

std::string UsageText(const std::string& programName, const Geometry& geometry);

// A note for the user on an option that the chosen source ignores (--fps on anything but an
// image sequence); empty when there is none.
std::string IgnoredOptionNote(const ProgramOptions& options);

// The event as written on the command line: "12:select:1,2,30,40", "3:measure".
std::string EventText(const ReplayEvent& event);

}  // namespace vantrel
