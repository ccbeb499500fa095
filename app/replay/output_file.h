// Where the replay's rows go: standard output ("-" or no path), a FIFO or a character device
// written straight, or a file that appears under its own name only when the replay succeeds.
// A file's rows are written to a temporary file beside it (beside a link's target), which
// Commit renames; a replay that fails, or ends without Commit, leaves no file that looks
// complete.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "app/common/output_target.h"
#include "core/failure.h"

namespace vantrel {

class OutputFile {
 public:
  OutputFile();
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Tells a FIFO's or a device's open and writes, which may wait for a reader, to give up.
  using Cancelled = std::function<bool()>;

  // An empty path or "-" means standard output. Fails when the output cannot be opened, or
  // when `cancelled` says so while a FIFO waits for its reader.
  MaybeFailure Open(const std::string& path, Cancelled cancelled = {});

  std::ostream& Stream();

  // Whether a write has failed; WriteFailure() says why, with the system's reason.
  bool Failed() const;
  Failure WriteFailure() const;

  // Flushes, and for a file closes it and gives it its name. Fails when anything could not be
  // written; the temporary file is removed then.
  MaybeFailure Commit();

  // Removes the temporary file, if any; nothing more is written.
  void Discard();

  // The temporary file's name while a file is being written; empty otherwise.
  const std::string& TemporaryPath() const { return temporaryPath_; }

  // Only a file gets its settings written beside it (not a FIFO, a device or standard output).
  bool IsFile() const { return target_.IsFile(); }

 private:
  class DescriptorBuffer;

  std::string path_;  // as given
  OutputTarget target_;
  std::string temporaryPath_;
  int descriptor_ = -1;  // owned unless it is standard output's
  std::unique_ptr<DescriptorBuffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace vantrel
