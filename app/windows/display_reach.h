// Whether the windows can reach their display, asked before the application object is made:
// Qt aborts the program when its display cannot be reached, which leaves the session's files
// half made and tells the user in several lines of its own.
#pragma once

#include "core/failure.h"

namespace vantrel {

// Fails, naming the display, when the windows will open on X11 (Qt's xcb platform:
// QT_QPA_PLATFORM=xcb, or unset outside a Wayland session) and that display does not answer.
// Never for any other platform (offscreen, Wayland, ...), which Qt checks itself.
MaybeFailure DisplayReachable();

}  // namespace vantrel
