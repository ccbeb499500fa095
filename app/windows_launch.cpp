/*
 * Replaces the running process with another program from the same directory, keeping its
 * arguments.
 */
#include "app/windows_launch.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace vantrel {

std::string SiblingProgramPath(const std::string& name) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return name;
  // readlink writes no terminating zero, so the length bounds the string.
  const std::string path(self, static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  // With /opt/bin/a running, the name b gives /opt/bin/b.
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

int ReplaceWithSiblingProgram(const std::string& name, char** argv, std::ostream& errors) {
  const std::string path = SiblingProgramPath(name);
  execv(path.c_str(), argv);
  // Reached only when execv failed; errno is saved before the output can change it.
  const int cause = errno;
  const char* self = argv[0] != nullptr ? argv[0] : "vantrel";
  errors << self << ": the windows cannot be opened: " << path << ": " << std::strerror(cause)
         << '\n';
  return 2;
}

}  // namespace vantrel
