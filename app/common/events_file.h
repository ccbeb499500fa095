// Files of replay events: one "N:ACTION" a line; blank lines and lines starting with '#' are
// skipped. The session recording writes them, the headless replay reads them (--events).
#pragma once

#include <string>
#include <vector>

#include "ui/session_event.h"

namespace vantrel {

// Appends the file's events to `events`, in the file's order. False, with a one-line message
// naming the file (and the line, for a line that is not an event), when it cannot be used;
// `events` is then unchanged.
bool ReadEventsFile(const std::string& path, std::vector<SessionEvent>& events, std::string& error);

}  // namespace vantrel
