// The record of a session in the windows: the frames that reach the video window, losslessly
// in FILE (Matroska, times to the nanosecond), and in FILE.events, as "N:ACTION" with N the
// index of the last frame that reached the window before it, everything else the rows depend
// on: the user's actions (press, move, release, dispatcher clicks), the five-second timer, the
// frames the busy worker skipped and those the encoder had to leave out. So
//   --headless --source FILE --events FILE.events
// replays the session.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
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

  // Creates FILE and FILE.events. False with a one-line message.
  bool Start(const std::string& path, std::string& error);

  // Where the user is told, once, that frames are being left out. May be set while frames
  // arrive; until then the trouble is only counted.
  void SetErrorReport(ErrorReport* errors) { errors_.store(errors); }

  void FrameArrived(const std::uint8_t* frame, std::size_t length,
                    std::int64_t timestampNs) override;
  void UserActed(const SessionEvent& event) override;

  // After the last frame: completes both files. False with a message when either is
  // incomplete.
  bool Finish(std::string& error);

  // One line: where the recording went, its frames, and those left out.
  std::string Summary() const;

  static std::string EventsPath(const std::string& recordingPath) {
    return recordingPath + ".events";
  }

 private:
  void WriteEvent(const SessionEvent& event, bool flush);

  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::string path_;
  FrameRecorder recorder_;
  std::atomic<ErrorReport*> errors_{nullptr};
  // After Start: written on the main and the capture thread, always under the window's lock.
  std::unique_ptr<std::FILE, FileCloser> events_;
  bool eventsFailed_ = false;
  std::atomic<std::int64_t> frames_{0};  // frames that reached the window
};

}  // namespace vantrel
