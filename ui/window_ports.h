// The small services the video window's logic needs from its window, each implemented by the
// Qt windows and by the headless replay.
#pragma once

#include <cstdint>
#include <string>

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

// Sees every frame that reaches the video window, on the capture thread: before it is
// dispatched, and after it has been dispatched with the mode it was dispatched in. The
// headless replay paces and records frames through it; the windows have none.
class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  // False drops the frame.
  virtual bool FrameArriving(std::int64_t timestampNs) = 0;
  virtual void FrameDispatched(std::int64_t timestampNs, std::uint8_t mode) = 0;
  // A frame of another size than the build's came after the capture was accepted at the build's
  // size; it is not dispatched.
  virtual void FrameOfOtherSize(std::int32_t width, std::int32_t height,
                                std::int64_t timestampNs) = 0;
};

}  // namespace vantrel
