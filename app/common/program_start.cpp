#include "app/common/program_start.h"

#include <csignal>
#include <vector>

namespace vantrel {

std::optional<ProgramOptions> StartProgram(int argc, char** argv, const std::string& program,
                                           std::ostream& errors) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error;
  auto options = ParseProgramOptions(arguments, error);
  if (!options) errors << program << ": " << error << " (see --help)\n";
  return options;
}

}  // namespace vantrel
