// Where the replay's rows go: standard output, or a file that appears under its own name only
// when the replay succeeds. The rows are written to a temporary file beside it, which Commit
// renames; a replay that fails, or ends without Commit, leaves no file that looks complete.
#pragma once

#include <fstream>
#include <iosfwd>
#include <string>

namespace vantrel {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // An empty path means standard output. False with a one-line message when the temporary file
  // cannot be made.
  bool Open(const std::string& path, std::string& error);

  std::ostream& Stream();

  // Flushes, and for a file closes it and gives it its name. False with a one-line message when
  // anything could not be written; the temporary file is removed then.
  bool Commit(std::string& error);

  // The temporary file's name while a file is being written; empty otherwise.
  const std::string& TemporaryPath() const { return temporaryPath_; }

 private:
  void Discard();

  std::string path_;
  std::string temporaryPath_;
  std::ofstream file_;
};

}  // namespace vantrel
