// What the dispatcher shows of a running session: the frames that reached the video window,
// how fast they come, the latest tracking verdict, the recording and where the track goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/mutex.h"
#include "ports/window_ports.h"

namespace vantrel {

struct SessionStatus {
  std::uint64_t frames = 0;  // frames that reached the video window
  double framesPerSecond = 0.0;
  VideoMode mode = VideoMode::Live;  // of the latest frame shown
  bool tracked = false;  // the latest frame shown was a tracking pass: score and lost are set
  std::int32_t score = 0;
  bool lost = false;
  std::string recordPath;  // empty: not recorded
  std::uint64_t recorded = 0;
  std::uint64_t leftOut = 0;  // frames the recording could not take
  // Frames waiting in memory for the encoder or the disk, and how many can wait.
  std::uint64_t recordingWaiting = 0;
  std::uint64_t recordingRoom = 0;
  // How many minutes the free disk still holds at the recording's rate so far; unset: unknown.
  std::optional<double> recordingMinutesLeft;
  std::string trackPath;     // empty: the track is not written
  bool sourceEnded = false;  // a file source has no more frames
};

// Several lines for the dispatcher, e.g.
//   Frame 120 · 29.9 frames/s · tracking: score 812, held
//   Recording to /data/s.mkv: 121 frames, none left out
//   Track written to /data/s.csv
// and, once a file source has ended, a first line "The video ended after 121 frames." The
// recording's line tells the disk's minutes left and, once a quarter of the room for waiting
// frames is taken, "behind: N frames waiting"; under RecordingMinutesWarning minutes a last
// line warns.
constexpr double RecordingMinutesWarning = 5.0;
std::string StatusText(const SessionStatus& status);

// Watches the frames that reach the video window for the status: any thread.
class SessionStatusObserver final : public FrameObserver {
 public:
  bool FrameArriving(std::int64_t) override { return true; }
  void FrameDispatched(std::int64_t timestampNs, VideoMode mode) override;
  void FrameDone(const FrameResult& result) override;

  // Fills frames, mode, tracked, score and lost.
  void Read(SessionStatus& status) const;

 private:
  mutable Mutex mutex_;
  std::uint64_t frames_ GUARDED_BY(mutex_) = 0;
  FrameResult latest_ GUARDED_BY(mutex_);  // the latest frame shown
};

// Frames per second over about the last second, from the count of frames read now and then.
class FrameRateMeter {
 public:
  using Clock = std::chrono::steady_clock;
  // The rate up to `now`, given the frames counted by then.
  double Add(std::uint64_t frames, Clock::time_point now);

 private:
  struct Sample {
    Clock::time_point time;
    std::uint64_t frames;
  };
  std::deque<Sample> samples_;
};

}  // namespace vantrel
