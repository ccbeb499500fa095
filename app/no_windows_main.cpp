/*
 * Refuses to run windows: one line on standard error, status 2.
 */
#include <iostream>

#include "app/windows_main.h"

namespace vantrel {

int RunWindows(int, char**, const ProgramOptions&) {
  std::cerr << "this build has no windows; use --headless\n";
  return 2;
}

}  // namespace vantrel
