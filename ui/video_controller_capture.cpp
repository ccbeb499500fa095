// The capture's start: the format negotiated with the source, the outcome told in the title,
// frames of another size told once.
#include <string>
#include <utility>

#include "ui/format_negotiation.h"
#include "ui/video_controller.h"

namespace vantrel {

void VideoController::StartCapture() {
  VideoCapture& capture = *ports_.capture;
  capture.SetErrorHandler([errors = ports_.errors](const Failure& failure) {
    if (errors) errors->ReportError(failure.Text());
  });
  capture.SetFrameHandler(
      [this](const std::uint8_t* buffer, std::size_t length, std::int64_t timestampNs) {
        FrameCaptured(buffer, length, timestampNs);
      });
  capture.SetOtherSizeFrameHandler(
      [this](std::int32_t width, std::int32_t height, std::int64_t timestampNs) {
        FrameOfOtherSize(width, height, timestampNs);
      });
  // Both frame handlers capture this, so each early exit below clears them and no frame reaches
  // the controller after a failed start.
  const auto stopFrames = [&capture] {
    capture.SetFrameHandler({});
    capture.SetOtherSizeFrameHandler({});
  };

  if (const MaybeFailure failure = capture.Open()) {
    stopFrames();
    ports_.errors->ReportError(failure->Text());
    return;
  }
  const VideoFormatList offeredFormats = capture.OfferedFormats();
  const std::int32_t index = FindFormatIndex(offeredFormats, FrameWidth, FrameHeight);
  // The index is used as a subscript further down, so -1 has to leave the method here.
  if (index == -1) {
    stopFrames();
    {
      MutexLock lock(mutex_);
      // front() on an empty list is undefined, so a source that offers nothing is stored as 0 by
      // 0.
      offeredWidth_ = offeredFormats.empty() ? 0 : offeredFormats.front().width;
      offeredHeight_ = offeredFormats.empty() ? 0 : offeredFormats.front().height;
    }
    ports_.title->SetTitle(UnsupportedFormatTitle());
    if (!offeredFormats.empty())
      ports_.errors->ReportError(
          WrongFrameSizeMessage(offeredFormats.front().width, offeredFormats.front().height));
    return;
  }
  capture.ChooseFormat(offeredFormats[static_cast<std::size_t>(index)]);
  {
    // Set before Start, because ConnectionComplete returns without doing anything while
    // connecting_ is false.
    MutexLock lock(mutex_);
    connecting_ = true;
  }
  // A camera may take seconds to start: the window stays responsive meanwhile, and the outcome
  // is taken on the main thread.
  capture.Start([this, post = ports_.postToMainThread](const MaybeFailure& failure) {
    // The failure becomes text here because the posted call may run after the reference has ended;
    // an empty string stands for success.
    post([this, text = failure ? failure->Text() : std::string()] { ConnectionComplete(text); });
  });
}

void VideoController::ConnectionComplete(const std::string& failure) {
  VideoCapture& capture = *ports_.capture;
  const auto [width, height] = failure.empty() ? capture.ConnectedSize() : FrameSize{};
  const bool accepted = width == FrameWidth && height == FrameHeight;
  {
    MutexLock lock(mutex_);
    // The first completion clears connecting_, so a repeated one, or one that comes once closed_
    // is set, leaves the state and the title alone.
    if (closed_ || !connecting_) return;
    connecting_ = false;
    // FrameCaptured compares this pair with FrameWidth and FrameHeight, so no frame is dispatched
    // before it is stored here.
    connectedWidth_ = offeredWidth_ = width;
    connectedHeight_ = offeredHeight_ = height;
    if (accepted) {
      selecting_ = false;
      selection_ = {};
      mode_ = VideoMode::Live;
    }
  }
  std::string title = ConnectedTitle(width, height);
  if (!accepted) {
    title += WrongSizeSuffix;
    capture.SetFrameHandler({});
    capture.SetOtherSizeFrameHandler({});
  }
  ports_.title->SetTitle(title);
  if (!failure.empty()) {
    // A failure text takes precedence over the size message; a start without failure that connects
    // at 0 by 0 is told in the title alone.
    ports_.errors->ReportError(failure);
  } else if (!accepted && (width != 0 || height != 0)) {
    ports_.errors->ReportError(WrongFrameSizeMessage(width, height));
  }
}

void VideoController::FrameOfOtherSize(std::int32_t width, std::int32_t height,
                                       std::int64_t timestampNs) {
  // Before the capture was accepted the title tells the size; afterwards the user is told once.
  const auto accepted = [this] {
    // The lock ends with this lambda, so the observer is called without mutex_ held.
    MutexLock lock(mutex_);
    return !closed_ && connectedWidth_ == FrameWidth && connectedHeight_ == FrameHeight;
  };
  if (!accepted()) return;
  // The observer first: the replay stops on it and words the message itself.
  if (ports_.observer) ports_.observer->FrameOfOtherSize(width, height, timestampNs);
  MutexLock lock(mutex_);
  // closed_ is tested again because the controller may have been closed while the observer ran
  // unlocked.
  if (closed_ || reportedOtherSize_ || !ports_.errors) return;
  // Set under the lock, so two calls at once give one report, even when their sizes differ.
  reportedOtherSize_ = true;
  ports_.errors->ReportError("The video source changed its frame size to " + std::to_string(width) +
                             "x" + std::to_string(height) + "; this program shows only " +
                             std::to_string(FrameWidth) + "x" + std::to_string(FrameHeight) +
                             " frames, the others are dropped");
}

}  // namespace vantrel
