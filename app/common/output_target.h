// What an output path names, and so how it is written: standard output ("-"), a stream that is
// written straight and never replaced (a FIFO or a character device such as a terminal or
// /dev/null), or a file (a regular file or a new name) that may be written under a temporary
// name beside it and renamed over it. A symbolic link is followed to what it points at.
#pragma once

#include <string>

#include "core/failure.h"

namespace vantrel {

struct OutputTarget {
  enum class Kind { StandardOutput, Stream, File };
  Kind kind = Kind::StandardOutput;
  // Stream: the path as given. File: where the file is, the links followed (a new name stays as
  // given), so that a rename replaces the link's target and keeps the link.
  std::string path;

  // Only a file gets its settings (FILE.json) or events written beside it.
  bool IsFile() const { return kind == Kind::File; }
};

// True for "-", which means standard output.
inline bool IsStandardOutputPath(const std::string& path) { return path == "-"; }

// Fails, naming the path and the reason, when the path cannot be an output: a directory, a
// block device, a socket, a loop of links.
OrFailure<OutputTarget> ResolveOutputTarget(const std::string& path);

// Writes `text` as the whole content of `path` in one step: into a temporary file beside a
// regular file (or a new name), renamed over it once complete, so that a reader never finds it
// half written and a failure leaves the old content or nothing; a FIFO or a character device
// is written straight. Fails with the system's reason.
MaybeFailure WriteWholeFile(const std::string& path, const std::string& text);

// A file written whole at the end of a long run, whose room on the disk is taken at its start:
// a disk that fills up in between cannot keep it from being written. The room is a temporary
// file beside the target (a regular file or a new name), renamed over it by Write; a FIFO or a
// device is written straight by Write. Without Write the temporary file is removed.
class ReservedFile {
 public:
  ReservedFile() = default;
  ~ReservedFile();
  ReservedFile(const ReservedFile&) = delete;
  ReservedFile& operator=(const ReservedFile&) = delete;

  // Fails when the room cannot be taken.
  MaybeFailure Reserve(const std::string& path, std::size_t bytes);
  // As WriteWholeFile, into the room taken (more than it, if the disk has it).
  MaybeFailure Write(const std::string& text);
  // Gives the room back (removes the temporary file) without writing anything.
  void Release();

 private:
  std::string path_;
  std::string targetPath_;
  std::string temporaryPath_;
  int descriptor_ = -1;
};

// An empty file made beside a target, open for writing.
struct TemporaryFile {
  int descriptor = -1;  // the caller's to close
  std::string path;
};

// Creates an empty file beside `target` (a File) with a name of its own, exclusively.
OrFailure<TemporaryFile> CreateTemporaryBeside(const std::string& target);

}  // namespace vantrel
