// The tracking session: the workers started and retired, the automatic acquisition and its
// five-second timer, and the actions that wait for a worker's picture.
#include <cstdlib>
#include <utility>

#include "ui/video_controller.h"

namespace vantrel {

std::shared_ptr<TrackingWorker> MakeTrackingWorker(FrameCore& core, SelectionRect rect,
                                                   PostToMainThread post) {
  return std::make_shared<TrackingWorker>(core, rect.left, rect.top, rect.right, rect.bottom,
                                          std::move(post));
}

void VideoController::AcquireLocked(FramePoint centre, std::int32_t radius, RetiringLock& lock) {
  if (!(std::abs(centre.X - FrameWidth / 2) < MinRadius)) return;
  if (!(std::abs(centre.Y - FrameHeight / 2) < MinRadius)) return;
  if (!(radius > MinRadius) || !(radius < MaxRadius)) return;
  ports_.surface->DrawRectangle(centre.X - radius, centre.Y - radius, centre.X + radius,
                                centre.Y + radius);
  if (!core_.TakeTemplate(centre.X - radius, centre.Y - radius, 2 * radius, 2 * radius)) {
    return;
  }
  StartWorkerLocked(VideoMode::AutoTrack,
                    {centre.X - radius, centre.Y - radius, centre.X + radius, centre.Y + radius},
                    lock);
  core_.PauseMeasuring();
  ports_.autoTrackTimer->Start();
}

void VideoController::StartWorkerLocked(VideoMode mode, SelectionRect rect, RetiringLock& lock) {
  // The worker it replaces would never be fed again: it is stopped and freed.
  RetireWorkerLocked(lock);
  mode_ = mode;
  worker_ = makeWorker_(core_, rect, ports_.postToMainThread);
  worker_->SetLossThreshold(settings_.lossThreshold);
  worker_->SetFrameReadyHandler([this](TrackingWorker& sender, const FrameBitmap& graphic,
                                       std::int32_t left, std::int32_t top, std::int32_t right,
                                       std::int32_t bottom, std::int32_t score, bool lost) {
    WorkerFrameReady(sender, graphic, left, top, right, bottom, score, lost);
  });
}

void VideoController::SetModeLocked(VideoMode mode, RetiringLock& lock) {
  mode_ = mode;
  // Outside the tracking modes no worker is fed; a later tracking run starts a new one.
  if (!IsTrackingMode(mode)) RetireWorkerLocked(lock);
}

void VideoController::RetireWorkerLocked(RetiringLock& lock) {
  lock.Retire(worker_);
  // A stopped worker delivers nothing more: the actions and the results need not wait for it.
  workerFrameInFlight_ = false;
  results_.GiveUp();
}

bool VideoController::ActionsMustWaitLocked() const {
  // Before the first frame the planes hold no picture: a selection or a snapshot taken then
  // would take nothing, and a recording could only place the action after frame 0 anyway.
  return workerFrameInFlight_ || dispatchedFrames_ == 0;
}

void VideoController::Act(Action action) {
  {
    RetiringLock lock(mutex_);
    if (ActionsMustWaitLocked() || !waitingActions_.empty()) {
      waitingActions_.push_back(std::move(action));
      return;
    }
    action(lock);
  }
  // A worker the action stopped leaves its waiting frames skipped.
  GiveOutResults();
}

void VideoController::RunWaitingActions() {
  {
    RetiringLock lock(mutex_);
    // A frame may have been handed over since the picture came: then the rest waits for that
    // frame's picture in turn.
    while (!ActionsMustWaitLocked() && !waitingActions_.empty()) {
      const Action action = std::move(waitingActions_.front());
      waitingActions_.pop_front();
      action(lock);
    }
  }
  GiveOutResults();
}

void VideoController::SetWorkerFactory(WorkerFactory factory) {
  MutexLock lock(mutex_);
  makeWorker_ = std::move(factory);
}

void VideoController::AutoTrackTimedOut() {
  ports_.autoTrackTimer->Stop();
  Act([this](RetiringLock& lock) REQUIRES(mutex_) {
    log_.Action(SessionEvent::Kind::Timer);
    if (mode_ == VideoMode::AutoTrack) {
      // The worker is stopped first and the measurement comes back only then: the core refuses
      // a stopped worker's frame, so no tracking frame is measured afterwards.
      SetModeLocked(VideoMode::Live, lock);
      core_.StartMeasuring();
    }
  });
}

}  // namespace vantrel
