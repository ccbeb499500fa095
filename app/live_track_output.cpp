/*
 * Passes the frame calls, under one lock, to rows_, which calls back into WriteRow with each row
 * that is ready. WriteRow needs the file that Open made; without one it drops the row. The first
 * write failure stays in writeError_, and Finish reports it.
 */
#include "app/live_track_output.h"

#include <cerrno>
#include <cstring>

#include "app/run_settings_json.h"

namespace vantrel {

LiveTrackOutput::LiveTrackOutput(const Geometry& geometry)
    // The rows call back with the lock already held by the call that made them ready.
    : geometry_(geometry),
      rows_([this](const TrackRow& row) NO_THREAD_SAFETY_ANALYSIS { WriteRow(row); }) {}

LiveTrackOutput::~LiveTrackOutput() {
  MutexLock lock(mutex_);
  // Only a file that Finish has not closed is still open here; it gets no settings file.
  if (file_) std::fclose(file_);
}

bool LiveTrackOutput::Open(const std::string& path, std::string& error) {
  MutexLock lock(mutex_);
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  if (std::fputs(TrackCsvHeader, file) < 0 || std::fputc('\n', file) == EOF ||
      std::fflush(file) != 0) {
    // The message is built before fclose, which may change errno.
    error = "cannot write " + path + ": " + std::strerror(errno);
    std::fclose(file);
    return false;
  }
  // Set only once the header is out, so a failed Open leaves no file to write rows to.
  path_ = path;
  file_ = file;
  return true;
}

void LiveTrackOutput::FrameDispatched(std::int64_t timestampNs, std::uint8_t mode) {
  MutexLock lock(mutex_);
  rows_.FrameDispatched(timestampNs, mode);
}

void LiveTrackOutput::FrameDecided(const FrameDecision& decision) {
  MutexLock lock(mutex_);
  rows_.FrameDecided(decision);
}

void LiveTrackOutput::FrameHandedToWorker(std::int64_t timestampNs, std::uint8_t mode) {
  MutexLock lock(mutex_);
  rows_.FrameHandedToWorker(timestampNs, mode);
}

void LiveTrackOutput::WriteRow(const TrackRow& row) {
  if (!file_ || !writeError_.empty()) return;
  const std::string line = FormatTrackRow(row) + '\n';
  // Flushed row by row: a crash loses at most the rows not yet decided.
  if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0)
    writeError_ = "cannot write " + path_ + ": " + std::strerror(errno);
}

bool LiveTrackOutput::Finish(const ProgramOptions& options, int exitStatus, std::string& error,
                             const RunFacts& facts) {
  MutexLock lock(mutex_);
  if (!file_) return true;
  // Must come before fclose: the rows still waiting go through WriteRow, which needs the open
  // file.
  rows_.Finish();
  if (std::fclose(file_) != 0 && writeError_.empty())
    writeError_ = "cannot write " + path_ + ": " + std::strerror(errno);
  // Keeps the destructor from closing the file again.
  file_ = nullptr;
  error = writeError_;
  // A write failure turns status 0 into 1, while a run that already failed with 3 keeps its 3.
  const int status = error.empty() || exitStatus != 0 ? exitStatus : 1;
  if (!WriteRunSettings(path_ + ".json", geometry_, options, rows_.RowsWritten(), status, facts)) {
    if (error.empty()) error = "cannot write " + path_ + ".json";
  }
  return error.empty();
}

std::int64_t LiveTrackOutput::RowsWritten() const {
  MutexLock lock(mutex_);
  return rows_.RowsWritten();
}

}  // namespace vantrel
