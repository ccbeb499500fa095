// The windows' --output: the track CSV written as the frames reach the video window, one row
// per frame, each row flushed once its frame is decided; and, when the program ends, the
// settings of the run beside it (FILE.json). The file is written under its own name, so that a
// crash leaves the rows written so far.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/live_track_rows.h"
#include "app/program_options.h"
#include "app/run_settings_json.h"
#include "core/mutex.h"
#include "ports/window_ports.h"

namespace vantrel {

class LiveTrackOutput final : public FrameObserver {
 public:
  // For the frames of `geometry`'s size, which names the program in FILE.json.
  explicit LiveTrackOutput(const Geometry& geometry);
  ~LiveTrackOutput() override;

  LiveTrackOutput(const LiveTrackOutput&) = delete;
  LiveTrackOutput& operator=(const LiveTrackOutput&) = delete;

  // Creates the file and writes the header; false, with a one-line message, when it cannot.
  bool Open(const std::string& path, std::string& error) EXCLUDES(mutex_);

  // Capture thread; FrameDecided and FrameHandedToWorker also run under the window's lock, so
  // none of these calls the window.
  bool FrameArriving(std::int64_t) override { return true; }
  void FrameDispatched(std::int64_t timestampNs, std::uint8_t mode) override EXCLUDES(mutex_);
  void FrameDecided(const FrameDecision& decision) override EXCLUDES(mutex_);
  void FrameHandedToWorker(std::int64_t timestampNs, std::uint8_t mode) override EXCLUDES(mutex_);

  // Once no frame comes any more: writes the rows still waiting, closes the file and writes
  // FILE.json. False, with a one-line message, when a row or the settings could not be written.
  // `facts`: what the session found out and did beyond its options.
  bool Finish(const ProgramOptions& options, int exitStatus, std::string& error,
              const RunFacts& facts = {}) EXCLUDES(mutex_);

  std::int64_t RowsWritten() const EXCLUDES(mutex_);

 private:
  void WriteRow(const TrackRow& row) REQUIRES(mutex_);

  const Geometry geometry_;
  mutable Mutex mutex_;
  std::string path_ GUARDED_BY(mutex_);
  std::FILE* file_ GUARDED_BY(mutex_) = nullptr;
  std::string writeError_ GUARDED_BY(mutex_);  // the first failure; nothing is written after it
  LiveTrackRows rows_ GUARDED_BY(mutex_);
};

}  // namespace vantrel
