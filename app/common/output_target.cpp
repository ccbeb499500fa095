/*
 * Sorts an output path into standard output, stream or file, and writes text to it accordingly.
 * Files go through a temporary file that is filled, closed and only then renamed over the target;
 * the other kinds are written directly. WriteWholeFile does all of this in one call, while
 * ReservedFile splits it: Reserve makes the temporary file and takes its room, Write fills and
 * renames it. Both rely on ResolveOutputTarget for the place and on CreateTemporaryBeside for the
 * file.
 */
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

// The cause is a parameter because clean-up calls made before the report may change errno.
Failure Reason(const std::string& path, int cause) {
  return Failure("cannot write " + path, std::strerror(cause));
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
    // The mask is printed in octal: a line with 0022 gives 022.
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = static_cast<mode_t>(value);
      break;
    }
  }
  std::fclose(status);
  return mask;
}

// The slash is kept so that a name can be appended directly: "out/a.csv" gives "out/", and "a.csv"
// gives an empty folder.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

// A link that points at nothing yet: where it points, links followed, as a new name.
OrFailure<std::string> FollowDanglingLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < MaxLinks; ++hop) {
    struct stat info = {};
    // A failing lstat ends the walk too: nothing is there yet, so this is the new name.
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the length it returns.
    const ssize_t length = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
    if (length < 0) return Reason(path, errno);
    const std::string link(buffer, static_cast<std::size_t>(length));
    // A relative link counts from the folder that holds it: out/last pointing at runs/a.csv leads
    // to out/runs/a.csv.
    current = !link.empty() && link[0] == '/' ? link : FolderOf(current) + link;
  }
  return Reason(path, ELOOP);
}

// A single write may take only part of the text, so it goes on from where the last one stopped. On
// false, errno holds the cause, and callers must read it before their next system call.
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

OrFailure<OutputTarget> ResolveOutputTarget(const std::string& path) {
  OutputTarget target;
  if (IsStandardOutputPath(path)) return target;
  if (path.empty()) return Failure("an output needs a file name");
  struct stat info = {};
  // stat follows links, so the kind found is that of the file at the end of them.
  if (::stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return Reason(path, errno);
    // A new name, or a link to one; a missing folder is named when the file is made.
    OrFailure<std::string> followed = FollowDanglingLinks(path);
    if (!followed) return followed.failure();
    target.kind = OutputTarget::Kind::File;
    target.path = std::move(*followed);
    return target;
  }
  if (S_ISREG(info.st_mode)) {
    target.kind = OutputTarget::Kind::File;
    struct stat own = {};
    // Only a link is resolved; another path stays as the user gave it. Renaming onto the link's
    // own name would replace the link instead of its target.
    if (::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
      char* resolved = ::realpath(path.c_str(), nullptr);
      if (resolved == nullptr) return Reason(path, errno);
      target.path = resolved;
      std::free(resolved);
    } else {
      target.path = path;
    }
    return target;
  }
  if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
    target.kind = OutputTarget::Kind::Stream;
    target.path = path;
    return target;
  }
  if (S_ISDIR(info.st_mode)) return Reason(path, EISDIR);
  return Failure("cannot write " + path, "not a regular file, a FIFO or a character device");
}

ReservedFile::~ReservedFile() { Release(); }

// Can be called repeatedly: the descriptor and the name are reset, so a later call or the
// destructor finds nothing left to do.
void ReservedFile::Release() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!temporaryPath_.empty()) std::remove(temporaryPath_.c_str());
  temporaryPath_.clear();
}

MaybeFailure ReservedFile::Reserve(const std::string& path, std::size_t bytes) {
  Release();
  // Kept before anything can fail or return early, since Write needs it for streams and for its
  // error messages.
  path_ = path;
  const OrFailure<OutputTarget> target = ResolveOutputTarget(path);
  if (!target) return target.failure();
  if (!target->IsFile()) return std::nullopt;  // written straight at the end
  targetPath_ = target->path;
  OrFailure<TemporaryFile> room = CreateTemporaryBeside(target->path);
  if (!room) return room.failure();
  // From here on the object owns the descriptor and the temporary file, and Release disposes of
  // both.
  descriptor_ = room->descriptor;
  temporaryPath_ = room->path;
  // A file system that cannot allocate ahead still gets the file made early.
  const int cause = ::posix_fallocate(descriptor_, 0, static_cast<off_t>(bytes));
  // posix_fallocate returns the error number instead of setting errno. A full disk (ENOSPC), for
  // one, ends the reservation here.
  if (cause != 0 && cause != EOPNOTSUPP && cause != EINVAL) {
    Release();
    return Reason(path, cause);
  }
  return std::nullopt;
}

MaybeFailure ReservedFile::Write(const std::string& text) {
  // No descriptor means that no room is held, as for standard output or a stream.
  if (descriptor_ < 0) return WriteWholeFile(path_, text);
  bool written = true;
  int cause = 0;
  std::size_t done = 0;
  while (written && done < text.size()) {
    const ssize_t count =
        ::pwrite(descriptor_, text.data() + done, text.size() - done, static_cast<off_t>(done));
    // An interrupted call matches neither branch, and the loop tries the same offset again.
    if (count < 0 && errno != EINTR) {
      written = false;
      cause = errno;
    } else if (count > 0) {
      done += static_cast<std::size_t>(count);
    }
  }
  // Cuts off the room that was not needed: 1000 bytes reserved for a text of 300 would otherwise
  // leave 700 zero bytes at the end.
  if (written && ::ftruncate(descriptor_, static_cast<off_t>(text.size())) != 0) {
    written = false;
    cause = errno;
  }
  // close can still report a failed write, so it comes before the rename. An earlier cause is
  // kept.
  if (::close(descriptor_) != 0 && written) {
    written = false;
    cause = errno;
  }
  // Marked closed even after a failure, so that Release does not close the number a second time.
  descriptor_ = -1;
  if (written && std::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
    written = false;
    cause = errno;
  }
  if (written) {
    // After the rename the temporary name is no longer this object's, and Release must not remove
    // whatever may stand there later.
    temporaryPath_.clear();
    return std::nullopt;
  }
  Release();
  return Reason(path_, cause);
}

OrFailure<TemporaryFile> CreateTemporaryBeside(const std::string& target) {
  // Beside the file, so that the rename stays on one file system and replaces it in one step.
  // Created exclusively under a name of its own, with the permissions the file itself would get.
  TemporaryFile file;
  file.path = target + ".tmpXXXXXX";
  // Replaces the six X in the path in place. The file starts with mode 0600; with a mask of 022
  // the fchmod below makes it 0644.
  file.descriptor = ::mkostemps(file.path.data(), 0, O_CLOEXEC);
  if (file.descriptor < 0) {
    if (errno == EEXIST)
      return Failure("cannot write " + target, "no free temporary name beside it");
    return Reason(target, errno);
  }
  ::fchmod(file.descriptor, 0666 & ~CreationMask());
  return file;
}

MaybeFailure WriteWholeFile(const std::string& path, const std::string& text) {
  const OrFailure<OutputTarget> target = ResolveOutputTarget(path);
  if (!target) return target.failure();
  if (target->kind != OutputTarget::Kind::File) {
    // Standard output is duplicated so that the close below leaves the process's own descriptor
    // open.
    const int descriptor = target->kind == OutputTarget::Kind::StandardOutput
                               ? ::dup(STDOUT_FILENO)
                               : ::open(target->path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return Reason(path, errno);
    const bool written = WriteAll(descriptor, text);
    // Saved before close, which may change errno; it has a meaning only when the write failed.
    const int cause = errno;
    ::close(descriptor);
    if (!written) return Reason(path, cause);
    return std::nullopt;
  }
  const OrFailure<TemporaryFile> made = CreateTemporaryBeside(target->path);
  if (!made) return made.failure();
  const int descriptor = made->descriptor;
  const std::string& temporary = made->path;
  bool written = WriteAll(descriptor, text);
  int cause = errno;
  if (::close(descriptor) != 0 && written) {
    written = false;
    cause = errno;
  }
  if (written && std::rename(temporary.c_str(), target->path.c_str()) != 0) {
    written = false;
    cause = errno;
  }
  if (written) return std::nullopt;
  std::remove(temporary.c_str());
  return Reason(path, cause);
}

}  // namespace vantrel
