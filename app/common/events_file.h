// Files of replay events: one "N:ACTION" a line; blank lines and lines starting with '#' are
// skipped. The session recording writes them, the headless replay reads them (--events).
#pragma once

#include <string>
#include <vector>

#include "core/failure.h"
#include "ui/session_event.h"

namespace vantrel {

// Appends the file's events to `events`, in the file's order. Fails, naming the file (and the
// line, for a line that is not an event), when it cannot be used; `events` is then unchanged.
MaybeFailure ReadEventsFile(const std::string& path, std::vector<SessionEvent>& events);

}  // namespace vantrel
