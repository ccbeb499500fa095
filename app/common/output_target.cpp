#include "app/common/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantrel {

namespace {

// The same limit as the system's own for links in a path.
constexpr int MaxLinks = 40;

std::string Reason(const std::string& path, int cause) {
  return "cannot write " + path + ": " + std::strerror(cause);
}

// The process's file mode creation mask, read without changing it (another thread may be
// creating a file meanwhile); the usual 022 when the system does not tell it.
mode_t CreationMask() {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (!status) return 022;
  mode_t mask = 022;
  char line[256];
  unsigned int value = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = static_cast<mode_t>(value);
      break;
    }
  }
  std::fclose(status);
  return mask;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

// A link that points at nothing yet: where it points, links followed, as a new name.
bool FollowDanglingLinks(const std::string& path, std::string& target, std::string& error) {
  std::string current = path;
  for (int hop = 0; hop < MaxLinks; ++hop) {
    struct stat info = {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      target = current;
      return true;
    }
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
    if (length < 0) {
      error = Reason(path, errno);
      return false;
    }
    const std::string link(buffer, static_cast<std::size_t>(length));
    current = !link.empty() && link[0] == '/' ? link : FolderOf(current) + link;
  }
  error = Reason(path, ELOOP);
  return false;
}

bool WriteAll(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

bool ResolveOutputTarget(const std::string& path, OutputTarget& target, std::string& error) {
  target = OutputTarget{};
  if (IsStandardOutputPath(path)) return true;
  if (path.empty()) {
    error = "an output needs a file name";
    return false;
  }
  struct stat info = {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      error = Reason(path, errno);
      return false;
    }
    // A new name, or a link to one; a missing folder is named when the file is made.
    target.kind = OutputTarget::Kind::File;
    return FollowDanglingLinks(path, target.path, error);
  }
  if (S_ISREG(info.st_mode)) {
    target.kind = OutputTarget::Kind::File;
    struct stat own = {};
    if (::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
      char* resolved = ::realpath(path.c_str(), nullptr);
      if (resolved == nullptr) {
        error = Reason(path, errno);
        return false;
      }
      target.path = resolved;
      std::free(resolved);
    } else {
      target.path = path;
    }
    return true;
  }
  if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
    target.kind = OutputTarget::Kind::Stream;
    target.path = path;
    return true;
  }
  if (S_ISDIR(info.st_mode)) {
    error = Reason(path, EISDIR);
  } else {
    error = "cannot write " + path + ": not a regular file, a FIFO or a character device";
  }
  return false;
}

ReservedFile::~ReservedFile() { Release(); }

void ReservedFile::Release() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!temporaryPath_.empty()) std::remove(temporaryPath_.c_str());
  temporaryPath_.clear();
}

bool ReservedFile::Reserve(const std::string& path, std::size_t bytes, std::string& error) {
  Release();
  path_ = path;
  OutputTarget target;
  if (!ResolveOutputTarget(path, target, error)) return false;
  if (!target.IsFile()) return true;  // written straight at the end
  targetPath_ = target.path;
  descriptor_ = CreateTemporaryBeside(target.path, temporaryPath_, error);
  if (descriptor_ < 0) return false;
  // A file system that cannot allocate ahead still gets the file made early.
  const int cause = ::posix_fallocate(descriptor_, 0, static_cast<off_t>(bytes));
  if (cause != 0 && cause != EOPNOTSUPP && cause != EINVAL) {
    error = Reason(path, cause);
    Release();
    return false;
  }
  return true;
}

bool ReservedFile::Write(const std::string& text, std::string& error) {
  if (descriptor_ < 0) return WriteWholeFile(path_, text, error);
  bool written = true;
  int cause = 0;
  std::size_t done = 0;
  while (written && done < text.size()) {
    const ssize_t count =
        ::pwrite(descriptor_, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (count < 0 && errno != EINTR) {
      written = false;
      cause = errno;
    } else if (count > 0) {
      done += static_cast<std::size_t>(count);
    }
  }
  if (written && ::ftruncate(descriptor_, static_cast<off_t>(text.size())) != 0) {
    written = false;
    cause = errno;
  }
  if (::close(descriptor_) != 0 && written) {
    written = false;
    cause = errno;
  }
  descriptor_ = -1;
  if (written && std::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
    written = false;
    cause = errno;
  }
  if (written) {
    temporaryPath_.clear();
  } else {
    error = Reason(path_, cause);
    Release();
  }
  return written;
}

int CreateTemporaryBeside(const std::string& target, std::string& temporaryPath,
                          std::string& error) {
  // Beside the file, so that the rename stays on one file system and replaces it in one step.
  // Created exclusively under a name of its own, with the permissions the file itself would get.
  std::string name = target + ".tmpXXXXXX";
  const int descriptor = ::mkostemps(name.data(), 0, O_CLOEXEC);
  if (descriptor < 0) {
    error = errno == EEXIST ? "cannot write " + target + ": no free temporary name beside it"
                            : Reason(target, errno);
    return -1;
  }
  ::fchmod(descriptor, 0666 & ~CreationMask());
  temporaryPath = name;
  return descriptor;
}

bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error) {
  OutputTarget target;
  if (!ResolveOutputTarget(path, target, error)) return false;
  if (target.kind != OutputTarget::Kind::File) {
    const int descriptor = target.kind == OutputTarget::Kind::StandardOutput
                               ? ::dup(STDOUT_FILENO)
                               : ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
      error = Reason(path, errno);
      return false;
    }
    const bool written = WriteAll(descriptor, text);
    const int cause = errno;
    ::close(descriptor);
    if (!written) error = Reason(path, cause);
    return written;
  }
  std::string temporary;
  const int descriptor = CreateTemporaryBeside(target.path, temporary, error);
  if (descriptor < 0) return false;
  bool written = WriteAll(descriptor, text);
  int cause = errno;
  if (::close(descriptor) != 0 && written) {
    written = false;
    cause = errno;
  }
  if (written && std::rename(temporary.c_str(), target.path.c_str()) != 0) {
    written = false;
    cause = errno;
  }
  if (!written) {
    std::remove(temporary.c_str());
    error = Reason(path, cause);
  }
  return written;
}

}  // namespace vantrel
