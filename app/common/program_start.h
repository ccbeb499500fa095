// The start that both programs share: the command line read, with the same one-line message
// for one that cannot be.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "app/common/program_options.h"

namespace vantrel {

// Ignores SIGPIPE (a reader that went away, a closed pipe, FIFO or socket, is a write error to
// report, not a reason to die without a word) and reads the arguments after argv[0]. Nothing
// when they cannot be read: the reason is then written to `errors` as "PROGRAM: reason (see
// --help)", and the program ends with status 2. `program` is the build's ProgramName().
std::optional<ProgramOptions> StartProgram(int argc, char** argv, const std::string& program,
                                           std::ostream& errors);

}  // namespace vantrel
