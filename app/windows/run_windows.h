// The program with its windows: the video window and the dispatcher on a live source.
#pragma once

#include "app/common/program_options.h"

namespace vantrel {

// Runs until either window is closed (or the program gets SIGTERM, SIGINT or SIGHUP); returns
// the exit status. With VANTREL_STATS=1 in the environment it prints at exit how many frames
// arrived and how many of them were shown.
int RunWindows(int argc, char** argv, const ProgramOptions& options);

}  // namespace vantrel
