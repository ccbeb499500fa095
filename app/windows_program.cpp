// The windows' own program, started by vantrel-<geometry> in its place (same arguments, same
// process) when it is not asked for a headless replay, help, its version or the camera list.
#include <iostream>
#include <string>
#include <vector>

#include "app/program_options.h"
#include "app/windows_main.h"
#include "core/frame_geometry.h"

int main(int argc, char** argv) {
  const std::string program = std::string("vantrel-") + vantrel::GeometryName();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error;
  const auto options = vantrel::ParseProgramOptions(arguments, error);
  if (!options) {
    std::cerr << program << ": " << error << " (see --help)\n";
    return 2;
  }
  return vantrel::RunWindows(argc, argv, *options);
}
