/*
 * Looks up the running executable's directory through /proc/self/exe and uses execv to replace the
 * process with a program from there.
 */
#include "app/replay/windows_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vantrel {

std::string SiblingProgramPath(const std::string& name) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.has_parent_path()) return name;
  return (self.parent_path() / name).string();
}

int ReplaceWithSiblingProgram(const std::string& name, char** argv, std::ostream& errors) {
  const std::string path = SiblingProgramPath(name);
  execv(path.c_str(), argv);
  // execv returns only on failure; errno is saved before the calls below can change it.
  const int cause = errno;
  // A caller may pass an argv whose first entry is null.
  const char* self = argv[0] != nullptr ? argv[0] : "vantrel";
  errors << self << ": the windows cannot be opened: " << path << ": " << std::strerror(cause)
         << '\n';
  return 2;
}

}  // namespace vantrel
