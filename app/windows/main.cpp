// The windows' own program, started by vantrel-<geometry> in its place (same arguments, same
// process) when it is not asked for a headless replay, help, its version or the camera list.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "app/common/program_options.h"
#include "app/common/stderr_line.h"
#include "app/windows/run_windows.h"
#include "core/frame_geometry.h"

int main(int argc, char** argv) {
  // A reader that went away (a closed pipe, FIFO or socket) is a write error to report, not a
  // reason to die without a word.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error;
  const auto options = vantrel::ParseProgramOptions(arguments);
  if (!options) {
    std::cerr << vantrel::ProgramLine(options.failure().Text() + " (see --help)");
    return 2;
  }
  return vantrel::RunWindows(argc, argv, *options);
}
