// The window services of the headless replay: a surface that is always ready once the replay
// starts, a title, an error list and a timer that runs on frame time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/task_queue.h"
#include "ports/display_surface.h"
#include "ports/window_ports.h"

namespace vantrel {

// Draws nothing: the rows come from what the window decides for each frame.
class ReplaySurface : public DisplaySurface {
 public:
  void SetReady() { ready_ = true; }

  bool HasSurface() override { return true; }
  bool IsReady() override { return ready_.load(); }
  void DrawFrame(const BitmapView&) override {}
  void DrawRectangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void DrawCross(std::int32_t, std::int32_t) override {}
  void MarkLost(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void ShowPicture() override {}

 private:
  std::atomic<bool> ready_{false};
};

class ReplayTitle : public WindowTitle {
 public:
  void SetTitle(const std::string& title) override {
    std::lock_guard lock(mutex_);
    title_ = title;
  }
  std::string Title() const override {
    std::lock_guard lock(mutex_);
    return title_;
  }

 private:
  mutable std::mutex mutex_;
  std::string title_ = "Video Capture Devices";
};

// Keeps the first error and wakes the replay's main loop.
class ReplayErrors : public ErrorReport {
 public:
  explicit ReplayErrors(TaskQueue& mainLoop) : mainLoop_(mainLoop) {}
  void ReportError(const std::string& message) override {
    {
      std::lock_guard lock(mutex_);
      if (first_.empty()) first_ = message.empty() ? "unknown error" : message;
    }
    mainLoop_.Nudge();
  }
  std::string First() const {
    std::lock_guard lock(mutex_);
    return first_;
  }

 private:
  TaskQueue& mainLoop_;
  mutable std::mutex mutex_;
  std::string first_;
};

// Armed at the time of the frame being handled; due once a frame at least the interval later
// arrives.
class FrameTimeTimer : public SingleShotTimer {
 public:
  explicit FrameTimeTimer(std::int64_t intervalNs) : intervalNs_(intervalNs) {}

  void SetCurrentFrameTime(std::int64_t timeNs) {
    std::lock_guard lock(mutex_);
    currentNs_ = timeNs;
  }
  bool DueAt(std::int64_t timeNs) const {
    std::lock_guard lock(mutex_);
    return active_ && timeNs - armedNs_ >= intervalNs_;
  }
  void Start() override {
    std::lock_guard lock(mutex_);
    if (active_) return;  // an enabled timer is not restarted
    active_ = true;
    armedNs_ = currentNs_;
  }
  void Stop() override {
    std::lock_guard lock(mutex_);
    active_ = false;
  }

 private:
  const std::int64_t intervalNs_;
  mutable std::mutex mutex_;
  bool active_ = false;
  std::int64_t armedNs_ = 0;
  std::int64_t currentNs_ = 0;
};

}  // namespace vantrel
