// The record of a session in the windows: the frames that reach the video window, losslessly
// in FILE (Matroska), and the user's actions in FILE.events, each as "N:ACTION" with N the
// index in the recording of the last frame before the action. So
//   --headless --source FILE --events FILE.events
// replays the session.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/frame_recorder.h"
#include "ports/window_ports.h"
#include "ui/session_log.h"

namespace vantrel {

class SessionRecording final : public SessionLog {
 public:
  // Records frames of `geometry`'s size.
  explicit SessionRecording(const Geometry& geometry);
  ~SessionRecording() override;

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
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::string path_;
  FrameRecorder recorder_;
  std::atomic<ErrorReport*> errors_{nullptr};
  std::unique_ptr<std::FILE, FileCloser> events_;  // main thread, after Start
  bool eventsFailed_ = false;
};

}  // namespace vantrel
