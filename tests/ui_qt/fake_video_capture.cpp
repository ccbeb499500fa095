/*
 * Stands in for a camera: the settings decide what opening, listing formats and starting report,
 * and a thread renders test scene frames into the frame handler. One mutex guards the handlers and
 * state flags shared between the test and that thread. Handlers are taken out under the mutex and
 * called after it is released, so a callback can query the capture without deadlocking. Stop ends
 * and joins the thread, and the destructor calls it too.
 */
#include "fake_video_capture.h"

#include <vector>

#include "core/frame_geometry.h"
#include "platform/test_scene.h"

namespace vantrel::testing {

VideoFormat Rgb24(std::int32_t width, std::int32_t height, const std::string& name) {
  VideoFormat type;
  type.width = width;
  type.height = height;
  type.sourceFormat = name;
  return type;
}

FakeVideoCapture::FakeVideoCapture(Settings settings) : settings_(std::move(settings)) {}

FakeVideoCapture::~FakeVideoCapture() { Stop(); }

MaybeFailure FakeVideoCapture::Open() {
  if (settings_.openError) return Failure(*settings_.openError);
  std::lock_guard lock(mutex_);
  opened_ = true;
  return std::nullopt;
}

VideoFormatList FakeVideoCapture::OfferedFormats() {
  std::lock_guard lock(mutex_);
  return opened_ ? settings_.offeredFormats : VideoFormatList{};
}

void FakeVideoCapture::ChooseFormat(const VideoFormat& type) {
  std::lock_guard lock(mutex_);
  chosenFormat_ = type;
}

MaybeFailure FakeVideoCapture::Run() {
  if (settings_.runError) return Failure(*settings_.runError);
  std::lock_guard lock(mutex_);
  running_ = true;
  // The new thread waits for the mutex until Run returns. Run must not be called again before
  // Stop, because assigning to a std::thread that is still joinable terminates the program.
  if (settings_.deliverFrames) frameThread_ = std::thread([this] { DeliverFrames(); });
  return std::nullopt;
}

void FakeVideoCapture::Start(ConnectedHandler connected) {
  if (settings_.connectionHeld) {
    std::lock_guard lock(mutex_);
    heldConnection_ = std::move(connected);
    return;
  }
  connected(Run());
}

bool FakeVideoCapture::CompleteConnection(const std::string& error) {
  ConnectedHandler connected;
  {
    std::lock_guard lock(mutex_);
    // The swap empties the held handler, so an outcome is reported once and a second call returns
    // false.
    connected.swap(heldConnection_);
    if (!connected) return false;
    if (error.empty()) {
      running_ = true;
      if (settings_.deliverFrames) frameThread_ = std::thread([this] { DeliverFrames(); });
    }
  }
  // Joining at once means the handler has finished when this returns, and keeps the captured
  // references valid. The handler must not wait for the calling thread.
  std::thread([&] { connected(error.empty() ? MaybeFailure() : Failure(error)); }).join();
  return true;
}

void FakeVideoCapture::DeliverOtherSizeFrame(std::int32_t width, std::int32_t height) {
  OtherSizeFrameHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = otherSizeHandler_;
  }
  if (handler) std::thread([&] { handler(width, height, 0); }).join();
}

FrameSize FakeVideoCapture::ConnectedSize() {
  std::lock_guard lock(mutex_);
  if (!running_ || !chosenFormat_) return {};
  // Each dimension is replaced on its own: a connectedWidth of 320 with height 0 and a chosen 640
  // by 480 gives 320 by 480.
  return {settings_.connectedWidth > 0 ? settings_.connectedWidth : chosenFormat_->width,
          settings_.connectedHeight > 0 ? settings_.connectedHeight : chosenFormat_->height};
}

void FakeVideoCapture::SetFrameHandler(FrameHandler handler) {
  std::lock_guard lock(mutex_);
  frameHandler_ = std::move(handler);
}

void FakeVideoCapture::SetOtherSizeFrameHandler(OtherSizeFrameHandler handler) {
  std::lock_guard lock(mutex_);
  otherSizeHandler_ = std::move(handler);
}

void FakeVideoCapture::SetErrorHandler(CaptureErrorHandler handler) {
  std::lock_guard lock(mutex_);
  errorHandler_ = std::move(handler);
}

void FakeVideoCapture::SetEndOfStreamHandler(EndOfStreamHandler handler) {
  std::lock_guard lock(mutex_);
  endOfStreamHandler_ = std::move(handler);
}

void FakeVideoCapture::EndStream() {
  EndOfStreamHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = endOfStreamHandler_;
  }
  std::thread([handler] {
    if (handler) handler();
  }).join();
}

void FakeVideoCapture::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Only a capture that was running counts as stopped, and a later Stop, such as the
    // destructor's, keeps the flag.
    stopped_ = stopped_ || running_;
    resumedOrStopped_.notify_all();
  }
  // The join happens without the mutex, which the frame thread needs in order to see stopped_ and
  // leave.
  if (frameThread_.joinable()) frameThread_.join();
  std::lock_guard lock(mutex_);
  running_ = false;
  errorHandler_ = nullptr;
  endOfStreamHandler_ = nullptr;
}

void FakeVideoCapture::Resume() {
  std::lock_guard lock(mutex_);
  resumed_ = true;
  resumedOrStopped_.notify_all();
}

void FakeVideoCapture::RaiseError(const std::string& message) {
  CaptureErrorHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = errorHandler_;
  }
  if (handler) handler(Failure(message));
}

std::optional<VideoFormat> FakeVideoCapture::ChosenFormat() const {
  std::lock_guard lock(mutex_);
  return chosenFormat_;
}

bool FakeVideoCapture::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool FakeVideoCapture::Stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void FakeVideoCapture::DeliverFrames() {
  std::vector<std::uint8_t> frame(FrameBytes);
  const TestScene scene(BuildGeometry);
  for (std::int64_t index = 0;; ++index) {
    FrameHandler handler;
    {
      // Taken per frame, so that a cleared handler is never called for a later frame.
      std::unique_lock lock(mutex_);
      // With pauseAfter at 3, frames 0 to 2 are delivered and the thread waits before the next.
      // Resume sets resumed_ for good, so the wait does not block again; Stop also ends it, and
      // the check below then leaves the loop.
      if (settings_.pauseAfter && framesDelivered_.load() == *settings_.pauseAfter)
        resumedOrStopped_.wait(lock, [&] { return resumed_ || stopped_; });
      if (stopped_) return;
      handler = frameHandler_;
    }
    if (handler) {
      scene.RenderPicture(index, frame.data());
      // The time follows the scene index, not the clock, so frameInterval does not change it. The
      // index also advances while no handler is set, whereas framesDelivered_ does not.
      handler(frame.data(), frame.size(), index * 1'000'000'000 / TestSceneFramesPerSecond);
      ++framesDelivered_;
    }
    std::this_thread::sleep_for(settings_.frameInterval);
  }
}

}  // namespace vantrel::testing
