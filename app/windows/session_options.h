// A session of the windows from the dispatcher's choices: which of them the command line gave
// (those override what was remembered), and the options that a session with them runs on.
#pragma once

#include <string>
#include <vector>

#include "app/common/program_options.h"
#include "ui/session_choices.h"

namespace vantrel {

struct CommandLineChoices {
  bool source = false;  // --source or --device
  bool track = false;   // --output
  bool record = false;  // --record
  bool lossThreshold = false;
};

// Which choices `arguments` (the command line, without the program) give.
CommandLineChoices ChoicesGiven(const std::vector<std::string>& arguments);

// `choices` with what the command line gave in its place.
SessionChoices WithCommandLine(SessionChoices choices, const CommandLineChoices& given,
                               const ProgramOptions& options,
                               const std::vector<std::string>& cameras);

// The options of a session with `choices`, the rest (the frame rate, ...) from `base`. The
// track and the recording go to a new name beside an existing file (see UnusedPath), except
// where the command line named them.
ProgramOptions SessionOptions(ProgramOptions base, const SessionChoices& choices,
                              const CommandLineChoices& given,
                              const std::vector<std::string>& cameras);

}  // namespace vantrel
