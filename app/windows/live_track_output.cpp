#include "app/windows/live_track_output.h"

#include <sys/stat.h>

#include <cstdio>

#include "app/common/run_settings_json.h"

namespace vantrel {

LiveTrackOutput::LiveTrackOutput(const Geometry& geometry, std::size_t maxWaitingRows)
    : geometry_(geometry), maxWaitingRows_(maxWaitingRows) {}

LiveTrackOutput::~LiveTrackOutput() = default;

MaybeFailure LiveTrackOutput::Open(const std::string& path) {
  if (MaybeFailure failure = Prepare(path)) return failure;
  Begin();
  return std::nullopt;
}

void LiveTrackOutput::Begin() {
  MutexLock lock(mutex_);
  if (writer_) writer_->Write(std::string(TrackCsvHeader) + '\n');
}

MaybeFailure LiveTrackOutput::Prepare(const std::string& path) {
  MutexLock lock(mutex_);
  const OrFailure<OutputTarget> resolved = ResolveOutputTarget(path);
  if (!resolved) return resolved.failure();
  const OutputTarget& target = *resolved;
  struct stat existing = {};
  const bool created = target.IsFile() && ::stat(target.path.c_str(), &existing) != 0;
  OrFailure<std::unique_ptr<RowWriter>> writer = RowWriter::Open(
      target, path, maxWaitingRows_, [this](const std::string& message) { Report(message); });
  if (!writer) return writer.failure();
  // Ample for the settings with a long session's events.
  constexpr std::size_t SettingsRoom = 256 * 1024;
  if (target.IsFile()) {
    if (MaybeFailure failure = settings_.Reserve(path + ".json", SettingsRoom)) {
      // A start that fails leaves no empty CSV behind.
      (*writer)->Finish(std::chrono::milliseconds(0));
      if (created) std::remove(target.path.c_str());
      return failure;
    }
  }
  path_ = path;
  target_ = target;
  created_ = created;
  writer_ = std::move(*writer);
  return std::nullopt;
}

void LiveTrackOutput::Discard() {
  MutexLock lock(mutex_);
  if (!writer_) return;
  writer_->Finish(std::chrono::milliseconds(0));
  writer_.reset();
  if (created_) std::remove(target_.path.c_str());
  settings_.Release();
}

void LiveTrackOutput::SetErrorReport(ErrorReport* errors) {
  std::string untold;
  {
    MutexLock lock(troubleMutex_);
    errors_ = errors;
    if (errors) untold.swap(untold_);
  }
  if (!untold.empty()) errors->ReportError(untold);
}

void LiveTrackOutput::Report(const std::string& message) {
  ErrorReport* errors = nullptr;
  {
    MutexLock lock(troubleMutex_);
    errors = errors_;
    if (!errors && untold_.empty()) untold_ = message;
  }
  // Reporting only posts the message to the main thread: it does not wait.
  if (errors) errors->ReportError(message);
}

void LiveTrackOutput::NoteFailure(const std::string& failure) {
  MutexLock lock(mutex_);
  if (runFailure_.empty()) runFailure_ = failure;
}

void LiveTrackOutput::FrameDone(const FrameResult& result) {
  MutexLock lock(mutex_);
  // Handed to the writer's thread: the row is written as soon as the output takes it.
  if (writer_) writer_->Write(FormatTrackRow(result) + '\n');
  ++rowsWritten_;
}

MaybeFailure LiveTrackOutput::Finish(const ProgramOptions& options, int exitStatus,
                                     const RunFacts& facts, std::chrono::milliseconds limit) {
  MutexLock lock(mutex_);
  if (!writer_) return std::nullopt;
  const RowWriter::Result result = writer_->Finish(limit);
  writer_.reset();
  MaybeFailure failure = result.failure;
  const int status = !failure || exitStatus != 0 ? exitStatus : 1;
  // Beside a file only: never beside a FIFO, a device or the standard output.
  if (target_.IsFile()) {
    RunFacts settings = facts;
    settings.failure = failure ? failure->Text() : runFailure_;
    settings.rowsNotWritten = result.notWritten;
    // Into the room taken at the start: a disk that filled up since cannot keep it out.
    MaybeFailure unsaved =
        settings_.Write(RunSettingsJson(geometry_, options, rowsWritten_, status, settings));
    if (!failure) failure = std::move(unsaved);
  }
  return failure;
}

std::int64_t LiveTrackOutput::RowsWritten() const {
  MutexLock lock(mutex_);
  return rowsWritten_;
}

}  // namespace vantrel
