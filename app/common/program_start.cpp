#include "app/common/program_start.h"

#include <csignal>
#include <string>
#include <vector>

#include "app/common/stderr_line.h"

namespace vantrel {

std::optional<ProgramOptions> StartProgram(int argc, char** argv, std::ostream& errors) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  auto options = ParseProgramOptions(arguments);
  if (!options) {
    errors << ProgramLine(options.failure().Text() + " (see --help)");
    return std::nullopt;
  }
  return *options;
}

}  // namespace vantrel
