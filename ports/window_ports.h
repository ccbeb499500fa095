// The small services the video window's logic needs from its window, each implemented by the
// Qt windows and by the headless replay.
#pragma once

#include <cstdint>
#include <string>

#include "core/point.h"
#include "ports/video_mode.h"

namespace vantrel {

class WindowTitle {
 public:
  virtual ~WindowTitle() = default;
  virtual void SetTitle(const std::string& title) = 0;  // main thread
  virtual std::string Title() const = 0;
};

class ErrorReport {
 public:
  virtual ~ErrorReport() = default;
  // Any thread: shows the message to the user without blocking the caller.
  virtual void ReportError(const std::string& message) = 0;
};

// The five-second timer that ends automatic tracking. It belongs to the main thread and fires
// there; Start may be called from any thread.
class SingleShotTimer {
 public:
  virtual ~SingleShotTimer() = default;
  // Enables the timer; while it is enabled this changes nothing (the period is not restarted).
  virtual void Start() = 0;
  // Disables it (main thread).
  virtual void Stop() = 0;
};

// What the video window made of one frame that reached it: given out once per frame, in frame
// order, once it is complete (a frame handed to the tracking worker waits for its picture).
struct FrameResult {
  std::int64_t frame = 0;   // among the frames dispatched, from 0
  std::int64_t timeNs = 0;  // the frame's time stamp
  VideoMode mode = VideoMode::Live;
  // Live and watch: the selection drawn over the frame. Tracking: the worker's rectangle.
  bool rectangle = true;  // false: the frame has no rectangle
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool tracked = false;  // a tracking pass: score and lost are set
  std::int32_t score = 0;
  bool lost = false;
  // The measurement after the frame (and after an acquisition made on it).
  FramePoint centroid;
  std::int32_t radius = 0;
  double density = 0.0;
  // The frame got nothing of its own: the busy worker dropped it, its picture never came, or
  // handling it failed. It keeps the measurement as it stood.
  bool skipped = false;
};

// Sees every frame that reaches the video window, on the capture thread: before it is
// dispatched, and after it has been dispatched with the mode it was dispatched in. The
// headless replay paces frames through it; the windows count them.
class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  // False drops the frame.
  virtual bool FrameArriving(std::int64_t timestampNs) = 0;
  virtual void FrameDispatched(std::int64_t timestampNs, VideoMode mode) = 0;
  // Each dispatched frame's result, once, in frame order, without the window's lock: on the
  // capture thread for a frame complete at once (before its FrameDispatched), on the main
  // thread for a tracking worker's picture. Calls never overlap.
  virtual void FrameDone(const FrameResult& /*result*/) {}
  // A tracking-mode frame about to be offered to the worker, with the window's lock held: false
  // skips it as a busy worker would (the replay of a session skips what the live worker did).
  virtual bool FrameForWorker(std::int64_t /*timestampNs*/) { return true; }
  // A frame of another size than the build's came after the capture was accepted at the build's
  // size; it is not dispatched.
  virtual void FrameOfOtherSize(std::int32_t /*width*/, std::int32_t /*height*/,
                                std::int64_t /*timestampNs*/) {}
};

}  // namespace vantrel
