// The windows' own program, started by vantrel-<geometry> in its place (same arguments, same
// process) when it is not asked for a headless replay, help, its version or the camera list.
#include <iostream>
#include <string>

#include "app/common/program_start.h"
#include "app/common/stderr_line.h"
#include "app/windows/run_windows.h"
#include "core/frame_geometry.h"

int main(int argc, char** argv) {
  const auto options = vantrel::StartProgram(argc, argv, vantrel::ProgramName(), std::cerr);
  if (!options) return 2;
  return vantrel::RunWindows(argc, argv, *options);
}
