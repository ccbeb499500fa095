// The record of a session in the windows: the frames that reach the video window, losslessly
// in FILE (Matroska, times to the nanosecond), and in FILE.events, as "N:ACTION" with N the
// index of the last frame that reached the window before it, everything else the rows depend
// on: the user's actions (press, move, release, dispatcher clicks), the five-second timer, the
// frames the busy worker skipped and those the encoder had to leave out, and a checksum of
// every frame recorded (computed on the capture thread: about 0.3 ms for a 720 x 780 frame,
// bench/checksum_bench.cpp), by which the replay finds damage in the file. So
//   --headless --source FILE --events FILE.events
// replays the session. A recording cannot be made again: an existing FILE is replaced only when
// asked to, and then only once the new one is finished (it is written under a temporary name
// beside FILE, or beside a link's target). A FIFO, a character device or "-" (the standard
// output) is written straight, with no events file beside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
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

  // Creates FILE (its temporary file) and FILE.events. False with a one-line message, also
  // when FILE exists and `overwrite` is false. Prepare and then Begin.
  bool Start(const std::string& path, bool overwrite, std::string& error);
  // The same without writing FILE.events yet: one that exists keeps its content until Begin.
  bool Prepare(const std::string& path, bool overwrite, std::string& error);
  // Writes the head of FILE.events (in place of what it held).
  void Begin();

  // Where the user is told, once, that frames are being left out. May be set while frames
  // arrive; until then the trouble is only counted.
  void SetErrorReport(ErrorReport* errors) { errors_.store(errors); }

  void FrameArrived(const std::uint8_t* frame, std::size_t length,
                    std::int64_t timestampNs) override;
  void UserActed(const SessionEvent& event) override;

  // Frames offered from now on are not recorded; safe while frames arrive on another thread.
  void Seal();

  // Seals the recording, then completes both files and gives the recording its name (also an
  // incomplete one: what was recorded is kept). False with a message when either is
  // incomplete.
  bool Finish(std::string& error);

  // For a session that fails to start after Prepare: stops the recorder and removes the files
  // Start created (the temporary file, and FILE.events unless it was there before); a stream
  // is only closed. Finish does nothing afterwards.
  void Discard();

  // Any thread: the frames recorded so far, and those left out.
  std::uint64_t Recorded() const { return recorder_.Recorded(); }
  std::uint64_t NotRecorded() const { return recorder_.NotRecorded(); }
  const std::string& Path() const { return path_; }

  // One line: where the recording went, its frames, and those left out.
  std::string Summary() const;

  static std::string EventsPath(const std::string& recordingPath) {
    return recordingPath + ".events";
  }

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
  FrameRecorder recorder_;
  std::atomic<ErrorReport*> errors_{nullptr};
  // After Start: written on the main and the capture thread, always under the window's lock.
  std::unique_ptr<std::FILE, FileCloser> events_;
  bool eventsCreated_ = false;  // FILE.events did not exist before Start
  bool eventsFailed_ = false;
  std::atomic<std::int64_t> frames_{0};   // frames that reached the window
  std::atomic<bool> checksummed_{false};  // an events file keeps the frames' checksums
};

}  // namespace vantrel
