// The windows' --output: the track CSV written as the frames reach the video window, one row
// per frame, each row written once its frame is decided; and, when the program ends, the
// settings of the run beside it (FILE.json, beside a file only). A file is written under its
// own name (a link's target), so that a crash leaves the rows written so far; a FIFO, a
// character device and "-" (standard output) are written straight. The rows are written on a
// thread of their own (RowWriter): neither the capture nor the windows wait for the output.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "app/common/output_target.h"
#include "app/common/program_options.h"
#include "app/common/run_settings_json.h"
#include "app/common/track_csv.h"
#include "app/windows/row_writer.h"
#include "core/mutex.h"
#include "ports/window_ports.h"

namespace vantrel {

class LiveTrackOutput final : public FrameObserver {
 public:
  // Rows that may wait for the output; more are left out, counted and reported.
  static constexpr std::size_t DefaultMaxWaitingRows = 8192;
  // How long Finish waits for the output to take the rows still waiting.
  static constexpr std::chrono::milliseconds DefaultFinishLimit{3000};

  // For the frames of `geometry`'s size, which names the program in FILE.json.
  explicit LiveTrackOutput(const Geometry& geometry,
                           std::size_t maxWaitingRows = DefaultMaxWaitingRows);
  ~LiveTrackOutput() override;

  LiveTrackOutput(const LiveTrackOutput&) = delete;
  LiveTrackOutput& operator=(const LiveTrackOutput&) = delete;

  // Creates the file and writes the header, and takes the room for FILE.json on the disk (so
  // that a disk that fills up during the session cannot keep the settings from being written);
  // fails when it cannot, and then the file it created is removed. Prepare and then Begin.
  MaybeFailure Open(const std::string& path) EXCLUDES(mutex_);
  // The same without writing anything yet: an existing file keeps its content until Begin.
  MaybeFailure Prepare(const std::string& path) EXCLUDES(mutex_);
  // Writes the header (in place of what the file held).
  void Begin() EXCLUDES(mutex_);

  // For a start that fails after Prepare: removes the file Prepare created and the room for
  // FILE.json; nothing is written any more (Finish does nothing).
  void Discard() EXCLUDES(mutex_);

  // Where the user is told, at once and once, that rows cannot be written; a trouble that
  // came before is told when it is set. May be set while frames arrive.
  void SetErrorReport(ErrorReport* errors) EXCLUDES(troubleMutex_);

  bool FrameArriving(std::int64_t) override { return true; }
  void FrameDispatched(std::int64_t, VideoMode) override {}
  // One row per result, as the window gives them out: in frame order.
  void FrameDone(const FrameResult& result) override EXCLUDES(mutex_);

  // Once no frame comes any more: writes the rows still waiting, closes the file and writes
  // FILE.json. Fails when a row or the settings could not be written.
  // Why the run ended badly, for FILE.json when the output itself did not fail.
  void NoteFailure(const std::string& failure) EXCLUDES(mutex_);

  // `facts`: what the session found out and did beyond its options. Waits at most `limit` for
  // the output (see RowWriter::Finish).
  MaybeFailure Finish(const ProgramOptions& options, int exitStatus, const RunFacts& facts = {},
                      std::chrono::milliseconds limit = DefaultFinishLimit) EXCLUDES(mutex_);

  std::int64_t RowsWritten() const EXCLUDES(mutex_);

 private:
  void Report(const std::string& message) EXCLUDES(troubleMutex_);

  const Geometry geometry_;
  const std::size_t maxWaitingRows_;
  mutable Mutex mutex_;
  std::string path_ GUARDED_BY(mutex_);
  OutputTarget target_ GUARDED_BY(mutex_);
  bool created_ GUARDED_BY(mutex_) = false;  // the file did not exist before Open
  std::unique_ptr<RowWriter> writer_ GUARDED_BY(mutex_);
  ReservedFile settings_ GUARDED_BY(mutex_);  // FILE.json, its room taken at the start
  std::int64_t rowsWritten_ GUARDED_BY(mutex_) = 0;
  std::string runFailure_ GUARDED_BY(mutex_);
  Mutex troubleMutex_;
  ErrorReport* errors_ GUARDED_BY(troubleMutex_) = nullptr;
  std::string untold_ GUARDED_BY(troubleMutex_);  // a trouble that came before errors_
};

}  // namespace vantrel
