/*
 * Builds the dispatcher's status text and gathers some of the numbers behind it. The observer
 * counts frames and keeps the last result that was not skipped, both under its mutex; Read copies
 * them into a SessionStatus, whose other fields the caller fills. StatusText turns that struct
 * into lines and touches no shared state. FrameRateMeter derives a rate from successive readings
 * of a frame count and has no lock, so calls on one meter must not overlap.
 */
#include "ui/session_status.h"

#include <cstdio>

#include "ui/video_mode.h"

namespace vantrel {

namespace {

std::string MinutesText(double minutes) {
  char text[32];
  // The choice comes before the rounding: 4.26 gives "4.3 min", 12.6 gives "13 min", but 9.97
  // gives "10.0 min".
  if (minutes < 10.0) {
    std::snprintf(text, sizeof text, "%.1f min", minutes);
  } else {
    std::snprintf(text, sizeof text, "%.0f min", minutes);
  }
  return text;
}

}  // namespace

std::string StatusText(const SessionStatus& status) {
  std::string text;
  if (status.sourceEnded)
    text += "The video ended after " + std::to_string(status.frames) + " frames.\n";
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f", status.framesPerSecond);
  // The frame number as the track's CSV counts it: from 0.
  text += status.frames == 0 ? std::string("No frame yet")
                             : "Frame " + std::to_string(status.frames - 1);
  text += std::string(" · ") + rate + " frames/s · ";
  if (status.tracked) {
    text += "tracking: score " + std::to_string(status.score) + (status.lost ? ", lost" : ", held");
  } else {
    text += status.mode == VideoMode::Watch ? "watching" : "not tracking";
  }
  text += '\n';
  if (status.recordPath.empty()) {
    text += "Not recorded";
  } else {
    text +=
        "Recording to " + status.recordPath + ": " + std::to_string(status.recorded) + " frames, " +
        (status.leftOut == 0 ? std::string("none") : std::to_string(status.leftOut)) + " left out";
    // An unset estimate adds nothing. Below, a room of 0 must be ruled out first, since 0 * 4 >= 0
    // would report a delay.
    if (status.recordingMinutesLeft)
      text += " · disk for " + MinutesText(*status.recordingMinutesLeft);
    // A few frames always wait for the encoder; a quarter of the room means it falls behind.
    if (status.recordingRoom > 0 && status.recordingWaiting * 4 >= status.recordingRoom)
      text += " · behind: " + std::to_string(status.recordingWaiting) + " frames waiting";
  }
  text += '\n';
  text += status.trackPath.empty() ? std::string("Track not written")
                                   : "Track written to " + status.trackPath;
  if (!status.recordPath.empty() && status.recordingMinutesLeft &&
      *status.recordingMinutesLeft < RecordingMinutesWarning)
    text += "\nThe disk is nearly full: the recording stops in about " +
            MinutesText(*status.recordingMinutesLeft);
  return text;
}

// The count rises here but the verdict changes only in FrameDone, so Read may pair a new count
// with an older verdict.
void SessionStatusObserver::FrameDispatched(std::int64_t, VideoMode) {
  MutexLock lock(mutex_);
  ++frames_;
}

void SessionStatusObserver::FrameDone(const FrameResult& result) {
  // A skipped frame showed nothing new: the verdict on screen stands.
  if (result.skipped) return;
  MutexLock lock(mutex_);
  latest_ = result;
}

// One lock spans all the copies, so mode, tracked, score and lost come from the same result.
void SessionStatusObserver::Read(SessionStatus& status) const {
  MutexLock lock(mutex_);
  status.frames = frames_;
  status.mode = latest_.mode;
  status.tracked = latest_.tracked;
  status.score = latest_.score;
  status.lost = latest_.lost;
}

// `frames` must not fall between calls, as the difference is unsigned. With counts 0, 15, 30 and
// 45 at 0, 0.5, 1 and 1.5 s, the last call drops the first sample and returns (45 - 15) / 1.0 =
// 30.
double FrameRateMeter::Add(std::uint64_t frames, Clock::time_point now) {
  samples_.push_back({now, frames});
  constexpr auto Window = std::chrono::seconds(1);
  // Keep one sample at least a second old, so that the rate spans a whole second.
  while (samples_.size() > 2 && now - samples_[1].time >= Window) samples_.pop_front();
  const Sample& first = samples_.front();
  const double seconds = std::chrono::duration<double>(now - first.time).count();
  // The first call compares its sample with itself and ends here.
  if (seconds <= 0.0) return 0.0;
  return static_cast<double>(frames - first.frames) / seconds;
}

}  // namespace vantrel
