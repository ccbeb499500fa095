// The window's life and its state as the accessors tell it.
#include "ui/video_controller.h"

#include <utility>

namespace vantrel {

VideoController::VideoController(VideoControllerPorts ports, TrackingSettings settings)
    : ports_(std::move(ports)), settings_(settings), log_(ports_.session) {}

VideoController::~VideoController() { Close(); }

void VideoController::PrepareLiveFrame() {
  MutexLock lock(mutex_);
  if (!liveFrame_) liveFrame_ = std::make_unique<FrameBitmap>();
}

void VideoController::Close() {
  {
    RetiringLock lock(mutex_);
    if (closed_) return;
    closed_ = true;
    // A frame handed over whose picture will never come has the row of a skipped frame: the
    // replay skips it too.
    if (workerFrameInFlight_) log_.FrameSkipped(workerFrameIndex_);
    RetireWorkerLocked(lock);
    waitingActions_.clear();
  }
  // Frame delivery ends before anything that frames use is released.
  if (ports_.capture) {
    ports_.capture->SetFrameHandler({});
    ports_.capture->SetOtherSizeFrameHandler({});
    ports_.capture->Stop();
  }
  GiveOutResults();
  MutexLock lock(mutex_);
  liveFrame_.reset();
}

VideoMode VideoController::Mode() const {
  MutexLock lock(mutex_);
  return mode_;
}

bool VideoController::Selecting() const {
  MutexLock lock(mutex_);
  return selecting_;
}

SelectionRect VideoController::Selection() const {
  MutexLock lock(mutex_);
  return selection_;
}

std::int32_t VideoController::ConnectedWidth() const {
  MutexLock lock(mutex_);
  return connectedWidth_;
}

std::int32_t VideoController::ConnectedHeight() const {
  MutexLock lock(mutex_);
  return connectedHeight_;
}

bool VideoController::Connecting() const {
  MutexLock lock(mutex_);
  return connecting_;
}

std::shared_ptr<TrackingWorker> VideoController::Worker() const {
  MutexLock lock(mutex_);
  return worker_;
}

FrameSize VideoController::OfferedFrameSize() const {
  MutexLock lock(mutex_);
  return {offeredWidth_, offeredHeight_};
}

bool VideoController::Closed() const {
  MutexLock lock(mutex_);
  return closed_;
}

}  // namespace vantrel
