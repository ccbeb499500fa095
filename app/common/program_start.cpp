/*
 * Turns the command line into options, or into one line on `errors` and an empty result that the
 * caller has to check.
 */
#include "app/common/program_start.h"

#include <csignal>
#include <string>
#include <vector>

namespace vantrel {

std::optional<ProgramOptions> StartProgram(int argc, char** argv, const std::string& program,
                                           std::ostream& errors) {
  std::signal(SIGPIPE, SIG_IGN);
  // Needs argc of at least 1: with 0 the range would start past its end.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  auto options = ParseProgramOptions(arguments);
  if (!options) {
    errors << program << ": " << options.failure().Text() << " (see --help)\n";
    return std::nullopt;
  }
  return *options;
}

}  // namespace vantrel
