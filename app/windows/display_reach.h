// Whether the windows can reach their display, asked before the application object is made:
// Qt aborts the program when its display cannot be reached, which leaves the session's files
// half made and tells the user in several lines of its own.
#pragma once

#include <string>

namespace vantrel {

// False, with a one-line message naming the display, when the windows will open on X11 (Qt's
// xcb platform: QT_QPA_PLATFORM=xcb, or unset outside a Wayland session) and that display does
// not answer. True for any other platform (offscreen, Wayland, ...), which Qt checks itself.
bool DisplayReachable(std::string& error);

}  // namespace vantrel
