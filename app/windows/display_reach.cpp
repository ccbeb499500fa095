#include "app/windows/display_reach.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace vantrel {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Qt's own choice of platform: QT_QPA_PLATFORM (a list with fallbacks is left to Qt), else X11
// unless the session is a Wayland one.
bool WindowsOnX11() {
  const std::string platform = Environment("QT_QPA_PLATFORM");
  if (!platform.empty()) return platform.substr(0, platform.find(':')) == "xcb";
  return Environment("WAYLAND_DISPLAY").empty() && Environment("XDG_SESSION_TYPE") != "wayland";
}

std::string Reason(int connectionError) {
  switch (connectionError) {
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "it has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory";
    default:
      return "no X server answers there, or it refused the connection";
  }
}

}  // namespace

MaybeFailure DisplayReachable() {
  if (!WindowsOnX11()) return std::nullopt;
  const std::string display = Environment("DISPLAY");
  if (display.empty()) {
    return Failure("no display for the windows",
                   "DISPLAY is not set (QT_QPA_PLATFORM=offscreen runs them without one)");
  }
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const int connectionError = xcb_connection_has_error(connection);
  xcb_disconnect(connection);  // also for a failed connection, which xcb allocated too
  if (connectionError == 0) return std::nullopt;
  return Failure("cannot reach the display " + display + " for the windows",
                 Reason(connectionError));
}

}  // namespace vantrel
