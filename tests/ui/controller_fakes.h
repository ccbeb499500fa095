// Fakes of everything around the video window's logic: a capture source the test drives, a
// surface that records what is drawn, and the window's small services.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/task_queue.h"
#include "ports/display_surface.h"
#include "ports/video_capture.h"
#include "ports/window_ports.h"
#include "ui/video_controller.h"
#include "ui/video_mode.h"

namespace vantrel::testing {

class FakeCapture : public VideoCapture {
 public:
  bool openSucceeds = true;
  std::string openError = "No video capture device found";
  VideoFormatList offeredFormats;
  std::int32_t connectedWidth = 0, connectedHeight = 0;
  std::vector<VideoFormat> formatsSet;
  bool running = false;
  bool stopped = false;

  MaybeFailure Open() override {
    if (!openSucceeds) return Failure(openError);
    return std::nullopt;
  }
  VideoFormatList OfferedFormats() override { return offeredFormats; }
  void ChooseFormat(const VideoFormat& type) override { formatsSet.push_back(type); }
  MaybeFailure Run() override {
    running = true;
    return std::nullopt;
  }
  // Connects at once, from inside Start.
  void Start(ConnectedHandler connected) override {
    running = true;
    connected({});
  }
  FrameSize ConnectedSize() override { return {connectedWidth, connectedHeight}; }
  void SetFrameHandler(FrameHandler handler) override {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  void SetOtherSizeFrameHandler(OtherSizeFrameHandler handler) override {
    std::lock_guard lock(mutex_);
    otherSizeHandler_ = std::move(handler);
  }
  void SetErrorHandler(CaptureErrorHandler handler) override { errorHandler = std::move(handler); }
  void SetEndOfStreamHandler(EndOfStreamHandler) override {}
  void Stop() override {
    SetFrameHandler({});
    running = false;
    stopped = true;
  }

  bool HasFrameHandler() {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(handler_);
  }
  // Delivers one frame as the streaming thread would (on the calling thread).
  void Deliver(const std::uint8_t* data, std::size_t length, std::int64_t timestampNs = 0) {
    FrameHandler handler;
    {
      std::lock_guard lock(mutex_);
      handler = handler_;
    }
    if (handler) handler(data, length, timestampNs);
  }

  // A frame of another size, as the streaming thread would hand it over.
  void DeliverOtherSize(std::int32_t width, std::int32_t height) {
    OtherSizeFrameHandler handler;
    {
      std::lock_guard lock(mutex_);
      handler = otherSizeHandler_;
    }
    if (handler) handler(width, height, 0);
  }

  CaptureErrorHandler errorHandler;

 private:
  std::mutex mutex_;
  FrameHandler handler_;
  OtherSizeFrameHandler otherSizeHandler_;
};

// Records drawing operations as text, e.g. "DrawRectangle 0 0 0 0".
class RecordingSurface : public DisplaySurface {
 public:
  bool ready = true;
  bool displayInitialised = true;  // a surface that exists can still wait for its display
  bool failDrawing = false;

  bool HasSurface() override { return ready; }
  bool IsReady() override { return ready && displayInitialised; }
  void DrawFrame(const BitmapView& bitmap) override {
    if (failDrawing) throw std::runtime_error("surface lost");
    Record("DrawFrame");
    std::lock_guard lock(mutex_);
    lastPicture_.assign(bitmap.bits, bitmap.bits + FrameBytes);
  }
  void DrawRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
    Record("DrawRectangle " + std::to_string(l) + " " + std::to_string(t) + " " +
           std::to_string(r) + " " + std::to_string(b));
  }
  void DrawCross(std::int32_t x, std::int32_t y) override {
    Record("DrawCross " + std::to_string(x) + " " + std::to_string(y));
  }
  void MarkLost(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
    Record("MarkLost " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) +
           " " + std::to_string(b));
  }
  void ShowPicture() override { Record("Present"); }

  std::vector<std::string> TakeOperations() {
    std::lock_guard lock(mutex_);
    return std::exchange(operations_, {});
  }
  std::vector<std::uint8_t> LastPicture() {
    std::lock_guard lock(mutex_);
    return lastPicture_;
  }

 private:
  void Record(std::string operation) {
    std::lock_guard lock(mutex_);
    operations_.push_back(std::move(operation));
  }
  std::mutex mutex_;
  std::vector<std::string> operations_;
  std::vector<std::uint8_t> lastPicture_;
};

// Keeps every result the window gives out; lets every frame through. `duringResult`, when set,
// runs inside each result's call.
class RecordingObserver : public FrameObserver {
 public:
  std::function<void()> duringResult;

  bool FrameArriving(std::int64_t) override { return true; }
  void FrameDispatched(std::int64_t timestampNs, VideoMode mode) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("dispatched " + std::to_string(timestampNs) + " " + ModeName(mode));
  }
  void FrameDone(const FrameResult& result) override {
    if (duringResult) duringResult();
    std::lock_guard lock(mutex_);
    results_.push_back(result);
    calls_.push_back("result " + std::to_string(result.frame) + " " +
                     std::to_string(result.timeNs) + " " + ModeName(result.mode) +
                     (result.tracked ? " tracked" : "") + (result.skipped ? " skipped" : ""));
  }
  // The results given out so far.
  std::vector<FrameResult> TakeResults() {
    std::lock_guard lock(mutex_);
    return std::exchange(results_, {});
  }
  // The calls in the order they came, as "dispatched T M" and "result F T M [tracked] [skipped]".
  std::vector<std::string> TakeCalls() {
    std::lock_guard lock(mutex_);
    return std::exchange(calls_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<FrameResult> results_;
  std::vector<std::string> calls_;
};

// Makes the window's tracking workers with `hook` called at their pass points.
inline WorkerFactory WorkersCalling(PassPointHook hook) {
  return [hook = std::move(hook)](FrameCore& core, SelectionRect rect, PostToMainThread post) {
    return std::make_shared<TrackingWorker>(core, rect.left, rect.top, rect.right, rect.bottom,
                                            std::move(post), hook);
  };
}

class FakeTitle : public WindowTitle {
 public:
  void SetTitle(const std::string& title) override { title_ = title; }
  std::string Title() const override { return title_; }

 private:
  std::string title_ = "Video Capture Devices";
};

class FakeErrors : public ErrorReport {
 public:
  void ReportError(const std::string& message) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
  }
  std::vector<std::string> Messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

class FakeTimer : public SingleShotTimer {
 public:
  void Start() override {
    std::lock_guard lock(mutex_);
    ++startCalls_;
    active_ = true;
  }
  void Stop() override {
    std::lock_guard lock(mutex_);
    active_ = false;
  }
  bool Active() {
    std::lock_guard lock(mutex_);
    return active_;
  }
  int StartCalls() {
    std::lock_guard lock(mutex_);
    return startCalls_;
  }

 private:
  std::mutex mutex_;
  bool active_ = false;
  int startCalls_ = 0;
};

}  // namespace vantrel::testing
