// A video capture without a camera: the formats, the grab size and the failures are set by the
// test, and once running it delivers frames of the built-in test scene from its own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ports/video_capture.h"

namespace vantrel::testing {

// An RGB24 entry of the given size; `name` stands in for the source's own description.
VideoFormat Rgb24(std::int32_t width, std::int32_t height, const std::string& name);

class FakeVideoCapture final : public VideoCapture {
 public:
  struct Settings {
    std::optional<std::string> openError;  // Open fails with this message
    std::optional<std::string> runError;   // Run fails with this message
    VideoFormatList offeredFormats;
    std::int32_t connectedWidth = 0, connectedHeight = 0;  // 0: the chosen format's size
    bool deliverFrames = true;
    std::chrono::milliseconds frameInterval{4};
    // Delivery pauses after this many frames until Resume(), so that a test can act at an
    // exact point of the scene.
    std::optional<std::int64_t> pauseAfter;
    // Start leaves the outcome to CompleteConnection, as a camera that is slow to start would.
    bool connectionHeld = false;
  };

  explicit FakeVideoCapture(Settings settings);
  ~FakeVideoCapture() override;  // stops the frame thread

  MaybeFailure Open() override;
  VideoFormatList OfferedFormats() override;
  void ChooseFormat(const VideoFormat& type) override;
  MaybeFailure Run() override;
  void Start(ConnectedHandler connected) override;
  FrameSize ConnectedSize() override;
  void SetFrameHandler(FrameHandler handler) override;
  void SetOtherSizeFrameHandler(OtherSizeFrameHandler handler) override;
  void SetErrorHandler(CaptureErrorHandler handler) override;
  void SetEndOfStreamHandler(EndOfStreamHandler handler) override;
  void Stop() override;

  // Ends the pause of Settings::pauseAfter.
  void Resume();

  // With Settings::connectionHeld: reports the outcome of Start from a thread of the graph's
  // own; an empty message starts the frames. False when Start has not been called.
  bool CompleteConnection(const std::string& error);

  // Hands a frame of the given size to the other-size handler, as the streaming thread would.
  void DeliverOtherSizeFrame(std::int32_t width, std::int32_t height);

  // Reports the end of the source from a thread of its own, as a bus thread would.
  void EndStream();

  // Reports a failure to the error handler, as a bus thread would.
  void RaiseError(const std::string& message);

  std::optional<VideoFormat> ChosenFormat() const;
  bool Running() const;
  bool Stopped() const;
  std::int64_t FramesDelivered() const { return framesDelivered_.load(); }

 private:
  void DeliverFrames();

  const Settings settings_;
  mutable std::mutex mutex_;  // guards the fields up to the counters
  FrameHandler frameHandler_;
  OtherSizeFrameHandler otherSizeHandler_;
  ConnectedHandler heldConnection_;
  CaptureErrorHandler errorHandler_;
  EndOfStreamHandler endOfStreamHandler_;
  std::optional<VideoFormat> chosenFormat_;
  bool opened_ = false;
  bool running_ = false;
  bool stopped_ = false;
  bool resumed_ = false;
  std::condition_variable resumedOrStopped_;

  std::atomic<std::int64_t> framesDelivered_{0};
  std::thread frameThread_;
};

}  // namespace vantrel::testing
