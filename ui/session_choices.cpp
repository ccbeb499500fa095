/*
 * Settles what remembered choices mean now: which camera in the current list, and which output
 * path is still unused.
 */
#include "ui/session_choices.h"

#include <sys/stat.h>

namespace vantrel {

namespace {

// lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool Free(const std::string& path, const std::vector<std::string>& companions) {
  if (Exists(path)) return false;
  for (const std::string& companion : companions)
    if (Exists(path + companion)) return false;
  return true;
}

}  // namespace

std::int32_t ChosenCamera(const SessionChoices& choices, const std::vector<std::string>& names) {
  if (names.empty()) return -1;
  if (!choices.cameraName.empty()) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == choices.cameraName) return static_cast<std::int32_t>(i);
  }
  // The list may have shrunk: index 3 among two cameras falls through to camera 0.
  if (choices.cameraIndex >= 0 && static_cast<std::size_t>(choices.cameraIndex) < names.size())
    return choices.cameraIndex;
  return 0;
}

std::string UnusedPath(const std::string& path, const std::vector<std::string>& companions) {
  if (path.empty() || Free(path, companions)) return path;
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // The dot must lie inside the file name and not start it: "out/track.csv" gives
  // "out/track-2.csv", while "out/.track" and "a.b/track" have no extension and get "-2" at the
  // end.
  const bool hasExtension =
      dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = hasExtension ? path.substr(0, dot) : path;
  const std::string extension = hasExtension ? path.substr(dot) : std::string();
  for (int number = 2;; ++number) {
    const std::string candidate = stem + "-" + std::to_string(number) + extension;
    if (Free(candidate, companions)) return candidate;
  }
}

}  // namespace vantrel
