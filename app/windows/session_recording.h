// The record of a session in the windows: the frames that reach the video window, losslessly
// in FILE (Matroska, times to the nanosecond), and in FILE.events, as "N:ACTION" with N the
// index of the last frame that reached the window before it, everything else the rows depend
// on: the user's actions (press, move, release, dispatcher clicks), the five-second timer, the
// frames the busy worker skipped and those the encoder had to leave out, and a checksum of
// every frame recorded (computed on the capture thread: about 0.3 ms for a 720 x 780 frame,
// bench/checksum_bench.cpp), by which the replay finds damage in the file. So
//   --headless --source FILE --events FILE.events
// replays the session. A recording cannot be made again: an existing FILE is replaced only when
// asked to, and then only once the new one is finished with a frame in it (both files are
// written under temporary names, beside FILE or a link's target, and beside FILE.events). A
// FIFO, a character device or "-" (the standard output) is written straight, with no events
// file beside it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/capture_source.h"
#include "platform/frame_recorder.h"
#include "ports/window_ports.h"
#include "ui/session_log.h"

namespace vantrel {

class SessionRecording final : public SessionLog {
 public:
  // Records frames of `geometry`'s size.
  explicit SessionRecording(const Geometry& geometry);
  ~SessionRecording() override;

  // Before Start: the nominal frame rate that players show (30 per second unless set).
  void SetNominalRate(FrameRate rate) {
    recorder_.SetNominalRate(rate.numerator, rate.denominator);
  }

  // Before Start: the encoder, as FrameRecorder::SetEncoder takes it (for measurements).
  void SetEncoder(std::string description) { recorder_.SetEncoder(std::move(description)); }

  // Creates FILE and FILE.events under temporary names beside them (Finish gives them their
  // names). Fails also when FILE exists and `overwrite` is false.
  // Prepare and then Begin.
  MaybeFailure Start(const std::string& path, bool overwrite);
  // The same without writing the events' head yet.
  MaybeFailure Prepare(const std::string& path, bool overwrite);
  // Writes the head of the events and starts the clock of the disk's minutes.
  void Begin();

  // Where the user is told, once, that frames are being left out. May be set while frames
  // arrive; until then the trouble is only counted.
  void SetErrorReport(ErrorReport* errors) { errors_.store(errors); }

  void FrameArrived(const std::uint8_t* frame, std::size_t length,
                    std::int64_t timestampNs) override;
  void UserActed(const SessionEvent& event) override;

  // Frames offered from now on are not recorded; safe while frames arrive on another thread.
  void Seal();

  // Seals the recording, then completes both files and gives them their names (also an
  // incomplete recording: what was recorded is kept). A recording of no frame is not kept:
  // both files are removed and an earlier FILE stays. Fails when either is incomplete.
  MaybeFailure Finish();

  // For a session that fails to start after Prepare: stops the recorder and removes the
  // temporary files Prepare created; a stream is only closed. Finish does nothing afterwards.
  void Discard();

  // Any thread: the frames recorded so far, and those left out.
  std::uint64_t Recorded() const { return recorder_.Recorded(); }
  std::uint64_t NotRecorded() const { return recorder_.NotRecorded(); }
  // Any thread: frames waiting in memory for the encoder or the disk, the most so far, and how
  // many can wait.
  std::size_t Waiting() const { return recorder_.Waiting(); }
  std::size_t MostWaiting() const { return recorder_.MostWaiting(); }
  std::size_t Capacity() const { return recorder_.Capacity(); }
  const std::string& Path() const { return path_; }

  // How many minutes the free space of the recording's folder still holds at the rate the
  // recording has been written so far: its file's bytes per minute since Start. Unset for a
  // FIFO, a device or the standard output, and in the first seconds (no rate yet). After
  // Finish: as it was then.
  std::optional<double> MinutesLeft();
  // The free bytes of a folder; statvfs by default, replaced for tests.
  using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const std::string& folder)>;
  void SetFreeSpaceProbe(FreeSpaceProbe probe) { freeSpace_ = std::move(probe); }

  // One line: where the recording went, its frames, and those left out; or that no frame came
  // and nothing was kept.
  std::string Summary() const;

  static std::string EventsPath(const std::string& recordingPath) {
    return recordingPath + ".events";
  }

  // The minutes that `freeBytes` hold at `bytesWritten` per `elapsed`; unset before
  // MinutesLeftAfter of recording or with nothing written yet.
  static std::optional<double> MinutesLeftAt(std::uint64_t freeBytes, std::uint64_t bytesWritten,
                                             std::chrono::steady_clock::duration elapsed);
  static constexpr std::chrono::seconds MinutesLeftAfter{3};

 private:
  // `message` with the temporary file named as the user named the recording.
  std::string UserNames(std::string message) const;

  void WriteEvent(const SessionEvent& event, bool flush);

  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::mutex frameMutex_;
  bool sealed_ = false;        // frameMutex_
  std::string path_;           // as given
  std::string temporaryPath_;  // until Finish renames it to finalPath_
  std::string finalPath_;
  std::string eventsTemporaryPath_;  // until Finish renames it to EventsPath(path_)
  bool discarded_ = false;           // Finish kept no file: no frame was recorded
  std::string folder_;               // of a recording to a file, for its free space
  std::chrono::steady_clock::time_point started_;
  FreeSpaceProbe freeSpace_;
  std::optional<double> finalMinutesLeft_;  // from Finish on
  bool finished_ = false;
  FrameRecorder recorder_;
  const std::size_t rowBytes_;  // of the frames recorded, for their checksums
  std::atomic<ErrorReport*> errors_{nullptr};
  // After Start: written on the main and the capture thread, always under the window's lock.
  std::unique_ptr<std::FILE, FileCloser> events_;
  bool eventsFailed_ = false;
  std::atomic<std::int64_t> frames_{0};   // frames that reached the window
  std::atomic<bool> checksummed_{false};  // an events file keeps the frames' checksums
};

}  // namespace vantrel
