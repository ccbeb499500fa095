// The headless replay: recorded video in, one CSV row per frame out, through the same video
// window logic, worker and frame core as the windows.
#pragma once

#include <iosfwd>

#include "app/common/program_options.h"

namespace vantrel {

// Returns the exit status: 0 at the end of the source, 2 when the source is refused or fails.
int RunHeadlessReplay(const ProgramOptions& options, std::ostream& errors);

}  // namespace vantrel
