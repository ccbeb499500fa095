/*
 * Open reserves a temporary name, Stream gives the place to write, and Commit renames the finished
 * file. temporaryPath_ tells the cases apart: while it is empty, Stream and Commit work on
 * standard output and Discard does nothing. Call Stream after Open, as the answer depends on it.
 */
#include "app/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace vantrel {

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path, std::string& error) {
  Discard();
  path_ = path;
  if (path.empty()) return true;
  // Beside the file, so that the rename stays on one file system and replaces it in one step.
  // Created exclusively, with the permissions the file itself would get.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate =
        path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      // A taken name only moves on to the next number, from "-0" to "-1"; other errors end the
      // search.
      if (errno == EEXIST) continue;
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    ::close(descriptor);
    // Set before the stream opens, so that Discard can remove the file if that fails.
    temporaryPath_ = candidate;
    file_.open(candidate, std::ios::out | std::ios::trunc);
    if (!file_) {
      error = "cannot write " + path;
      Discard();
      return false;
    }
    return true;
  }
  error = "cannot write " + path + ": no free temporary name beside it";
  return false;
}

std::ostream& OutputFile::Stream() { return temporaryPath_.empty() ? std::cout : file_; }

bool OutputFile::Commit(std::string& error) {
  if (temporaryPath_.empty()) {
    std::cout.flush();
    if (!std::cout) {
      error = "cannot write the output";
      return false;
    }
    return true;
  }
  file_.close();
  // Closing writes out what is still buffered, so a full disk may show only here; an earlier
  // failed write still counts too.
  if (!file_) {
    error = "cannot write " + path_;
    Discard();
    return false;
  }
  if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  // The file now has its final name, and the destructor's Discard finds nothing to remove.
  temporaryPath_.clear();
  return true;
}

void OutputFile::Discard() {
  if (temporaryPath_.empty()) return;
  if (file_.is_open()) file_.close();
  std::remove(temporaryPath_.c_str());
  temporaryPath_.clear();
}

}  // namespace vantrel
