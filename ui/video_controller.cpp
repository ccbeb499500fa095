#include "ui/video_controller.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "ui/format_negotiation.h"

namespace vantrel {

VideoController::VideoController(VideoControllerPorts ports) : ports_(std::move(ports)) {}

VideoController::~VideoController() { Close(); }

void VideoController::CreateFrameBitmap() {
  MutexLock lock(mutex_);
  if (!liveFrame_) liveFrame_ = std::make_unique<FrameBitmap>();
}

void VideoController::StartCapture() {
  CaptureGraph& capture = *ports_.capture;
  capture.SetErrorHandler([errors = ports_.errors](const std::string& message) {
    if (errors) errors->ReportError(message);
  });
  capture.SetFrameHandler(
      [this](const std::uint8_t* buffer, std::size_t length, std::int64_t timestampNs) {
        FrameCaptured(buffer, length, timestampNs);
      });
  capture.SetOtherSizeFrameHandler(
      [this](std::int32_t width, std::int32_t height, std::int64_t timestampNs) {
        FrameOfOtherSize(width, height, timestampNs);
      });
  const auto stopFrames = [&capture] {
    capture.SetFrameHandler({});
    capture.SetOtherSizeFrameHandler({});
  };

  std::string error;
  if (!capture.Open(error)) {
    stopFrames();
    ports_.errors->ReportError(error);
    return;
  }
  const MediaTypeList mediaTypes = capture.MediaTypes();
  const std::int32_t index = FindFormatIndex(mediaTypes, FrameWidth, FrameHeight);
  if (index == -1) {
    stopFrames();
    {
      MutexLock lock(mutex_);
      OfferedWidth_ = mediaTypes.empty() ? 0 : mediaTypes.front().width;
      OfferedHeight_ = mediaTypes.empty() ? 0 : mediaTypes.front().height;
    }
    ports_.title->SetTitle(UnsupportedFormatTitle());
    if (!mediaTypes.empty())
      ports_.errors->ReportError(
          WrongFrameSizeMessage(mediaTypes.front().width, mediaTypes.front().height));
    return;
  }
  capture.SetFormat(mediaTypes[static_cast<std::size_t>(index)]);
  {
    MutexLock lock(mutex_);
    connecting_ = true;
  }
  // A camera may take seconds to start: the window stays responsive meanwhile, and the outcome
  // is taken on the main thread.
  capture.Start([this, post = ports_.postToMainThread](const std::string& failure) {
    post([this, failure] { ConnectionComplete(failure); });
  });
}

void VideoController::ConnectionComplete(const std::string& failure) {
  CaptureGraph& capture = *ports_.capture;
  const auto [width, height] = failure.empty() ? capture.GrabSize() : FrameSize{};
  const bool accepted = width == FrameWidth && height == FrameHeight;
  {
    MutexLock lock(mutex_);
    if (closed_ || !connecting_) return;
    connecting_ = false;
    GrabWidth_ = OfferedWidth_ = width;
    GrabHeight_ = OfferedHeight_ = height;
    if (accepted) {
      Selecting_ = false;
      SelLeft = SelTop = SelRight = SelBottom = 0;
      Mode_ = VideoMode::Live;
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
    ports_.errors->ReportError(failure);
  } else if (!accepted && (width != 0 || height != 0)) {
    ports_.errors->ReportError(WrongFrameSizeMessage(width, height));
  }
}

void VideoController::Close() {
  {
    RetiringLock lock(mutex_);
    if (closed_) return;
    closed_ = true;
    // A frame handed over whose picture will never come has the row of a skipped frame: the
    // replay skips it too.
    if (workerFrameInFlight_) LogFrameSkipped(workerFrameIndex_);
    RetireWorkerLocked(lock);
    waitingActions_.clear();
  }
  // Frame delivery ends before anything that frames use is released.
  if (ports_.capture) {
    ports_.capture->SetFrameHandler({});
    ports_.capture->SetOtherSizeFrameHandler({});
    ports_.capture->Stop();
  }
  MutexLock lock(mutex_);
  liveFrame_.reset();
}

void VideoController::FrameCaptured(const std::uint8_t* buffer, std::size_t length,
                                    std::int64_t timestampNs) {
  if (ports_.observer && !ports_.observer->FrameArriving(timestampNs)) return;
  VideoMode dispatchedMode = VideoMode::NotDispatched;
  {
    RetiringLock lock(mutex_);
    DisplaySurface& surface = *ports_.surface;
    // A frame of another size can only come before the size check; it is never read.
    const bool usable = !closed_ && liveFrame_ && length == static_cast<std::size_t>(FrameBytes) &&
                        GrabWidth_ == FrameWidth && GrabHeight_ == FrameHeight;
    if (usable && surface.HasSurface() && surface.IsReady()) {
      dispatchedMode = Mode_;
      // Only the frames that are dispatched are recorded: they are the ones with a CSV row.
      if (ports_.session) ports_.session->FrameArrived(buffer, length, timestampNs);
      const std::int64_t frameIndex = dispatchedFrames_++;
      try {
        if (IsTrackingMode(Mode_)) {
          const bool offered =
              Worker_ && (!ports_.observer || ports_.observer->FrameForWorker(timestampNs));
          if (offered && Worker_->PushFrame(buffer)) {
            workerFrameInFlight_ = true;
            workerFrameIndex_ = frameIndex;
            if (ports_.observer) ports_.observer->FrameHandedToWorker(timestampNs, dispatchedMode);
          } else {
            LogFrameSkipped(frameIndex);
          }
        } else if (Mode_ == VideoMode::Live || Mode_ == VideoMode::Watch) {
          core_.HandleLiveFrame(buffer, liveFrame_->Bits());
          DrawLiveFrameLocked(Mode_, lock);
          FrameDecision decision;
          decision.mode = dispatchedMode;
          decision.left = SelLeft;
          decision.top = SelTop;
          decision.right = SelRight;
          decision.bottom = SelBottom;
          ReportDecisionLocked(decision);
          // Actions that came before the first frame run once its picture is there.
          if (frameIndex == 0 && !waitingActions_.empty())
            ports_.postToMainThread([this] { RunWaitingActions(); });
        }
      } catch (const std::exception& failure) {
        // Reported once; the capture goes on with the next frame.
        if (!reportedFrameError_ && ports_.errors) {
          reportedFrameError_ = true;
          ports_.errors->ReportError(std::string("Error while handling a frame: ") +
                                     failure.what());
        }
      }
    }
  }
  if (ports_.observer) ports_.observer->FrameDispatched(timestampNs, dispatchedMode);
}

void VideoController::FrameOfOtherSize(std::int32_t width, std::int32_t height,
                                       std::int64_t timestampNs) {
  // Before the capture was accepted the title tells the size; afterwards the user is told once.
  const auto accepted = [this] {
    MutexLock lock(mutex_);
    return !closed_ && GrabWidth_ == FrameWidth && GrabHeight_ == FrameHeight;
  };
  if (!accepted()) return;
  // The observer first: the replay stops on it and words the message itself.
  if (ports_.observer) ports_.observer->FrameOfOtherSize(width, height, timestampNs);
  MutexLock lock(mutex_);
  if (closed_ || reportedOtherSize_ || !ports_.errors) return;
  reportedOtherSize_ = true;
  ports_.errors->ReportError("The video source changed its frame size to " + std::to_string(width) +
                             "x" + std::to_string(height) + "; this program shows only " +
                             std::to_string(FrameWidth) + "x" + std::to_string(FrameHeight) +
                             " frames, the others are dropped");
}

// Runs with the controller's lock held, right after the frame was processed.
void VideoController::DrawLiveFrameLocked(VideoMode mode, RetiringLock& lock) {
  DisplaySurface& surface = *ports_.surface;
  if (surface.HasSurface()) surface.DrawFrame(liveFrame_->View());
  if (surface.HasSurface()) surface.DrawRectangle(SelLeft, SelTop, SelRight, SelBottom);
  if (surface.HasSurface()) {
    const ObjectMeasurement measured = core_.Measurement();
    const FramePoint centre = measured.centroid;
    const std::int32_t radius = measured.radius;
    surface.DrawCross(centre.X, centre.Y);
    if (mode != VideoMode::Watch && measured.density > DensityThreshold) {
      AcquireLocked(centre, radius, lock);
    } else if (mode == VideoMode::Watch) {
      surface.DrawRectangle(centre.X - radius, centre.Y - radius, centre.X + radius,
                            centre.Y + radius);
    }
  }
  if (surface.HasSurface()) surface.Present();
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
  Mode_ = mode;
  Worker_ = std::make_shared<TrackingWorker>(
      core_, rect.left, rect.top, rect.right, rect.bottom, ports_.postToMainThread,
      workerPassHook_ ? workerPassHook_ : ports_.workerPassPoints);
  Worker_->SetLossThreshold(ports_.lossThreshold);
  Worker_->SetFrameReadyHandler([this](TrackingWorker& sender, const FrameBitmap& graphic,
                                       std::int32_t left, std::int32_t top, std::int32_t right,
                                       std::int32_t bottom, std::int32_t score, bool lost) {
    WorkerFrameReady(sender, graphic, left, top, right, bottom, score, lost);
  });
}

void VideoController::SetModeLocked(VideoMode mode, RetiringLock& lock) {
  Mode_ = mode;
  // Outside the tracking modes no worker is fed; a later tracking run starts a new one.
  if (!IsTrackingMode(mode)) RetireWorkerLocked(lock);
}

void VideoController::RetireWorkerLocked(RetiringLock& lock) {
  lock.Retire(Worker_);
  // A stopped worker delivers nothing more: the actions need not wait for it.
  workerFrameInFlight_ = false;
}

bool VideoController::ActionsMustWaitLocked() const {
  // Before the first frame the planes hold no picture: a selection or a snapshot taken then
  // would take nothing, and a recording could only place the action after frame 0 anyway.
  return workerFrameInFlight_ || dispatchedFrames_ == 0;
}

void VideoController::Act(Action action) {
  RetiringLock lock(mutex_);
  if (ActionsMustWaitLocked() || !waitingActions_.empty()) {
    waitingActions_.push_back(std::move(action));
    return;
  }
  action(lock);
}

void VideoController::RunWaitingActions() {
  RetiringLock lock(mutex_);
  // A frame may have been handed over since the picture came: then the rest waits for that
  // frame's picture in turn.
  while (!ActionsMustWaitLocked() && !waitingActions_.empty()) {
    const Action action = std::move(waitingActions_.front());
    waitingActions_.pop_front();
    action(lock);
  }
}

void VideoController::SetWorkerPassHook(PassPointHook hook) {
  MutexLock lock(mutex_);
  workerPassHook_ = std::move(hook);
}

void VideoController::WorkerFrameReady(TrackingWorker& sender, const FrameBitmap& graphic,
                                       std::int32_t left, std::int32_t top, std::int32_t right,
                                       std::int32_t bottom, std::int32_t score, bool lost) {
  MutexLock lock(mutex_);
  // A picture from a worker that has been replaced or dropped meanwhile is stale.
  if (closed_ || Worker_.get() != &sender) return;
  DisplaySurface& surface = *ports_.surface;
  if (surface.HasSurface()) surface.DrawFrame(graphic.View());
  if (surface.HasSurface()) surface.DrawRectangle(left, top, right, bottom);
  if (lost && surface.HasSurface()) surface.MarkLost(left, top, right, bottom);
  if (surface.HasSurface()) surface.Present();
  FrameDecision decision;
  decision.mode = Mode_;
  decision.left = left;
  decision.top = top;
  decision.right = right;
  decision.bottom = bottom;
  decision.tracked = true;
  decision.score = score;
  decision.lost = lost;
  ReportDecisionLocked(decision);
  workerFrameInFlight_ = false;
  // Not here: an action may stop this very worker, which must not happen inside its delivery.
  if (!waitingActions_.empty()) ports_.postToMainThread([this] { RunWaitingActions(); });
}

void VideoController::ReportDecisionLocked(FrameDecision decision) {
  if (!ports_.observer) return;
  const ObjectMeasurement measured = core_.Measurement();
  decision.centroid = measured.centroid;
  decision.radius = measured.radius;
  decision.density = measured.density;
  ports_.observer->FrameDecided(decision);
}

void VideoController::AutoTrackTimedOut() {
  ports_.autoTrackTimer->Stop();
  Act([this](RetiringLock& lock) REQUIRES(mutex_) {
    LogUserAction(SessionEvent::Kind::Timer);
    if (Mode_ == VideoMode::AutoTrack) {
      // The worker is stopped first and the measurement comes back only then: the core refuses
      // a stopped worker's frame, so no tracking frame is measured afterwards.
      SetModeLocked(VideoMode::Live, lock);
      core_.StartMeasuring();
    }
  });
}

void VideoController::MousePressed(MouseButton /*button*/, ShiftState shift, std::int32_t x,
                                   std::int32_t y, std::int32_t viewWidth,
                                   std::int32_t viewHeight) {
  Act([=, this](RetiringLock& lock)
          REQUIRES(mutex_) { MouseDownLocked(shift, x, y, viewWidth, viewHeight, lock); });
}

void VideoController::MouseDownLocked(ShiftState shift, std::int32_t x, std::int32_t y,
                                      std::int32_t viewWidth, std::int32_t viewHeight,
                                      RetiringLock& lock) {
  SetModeLocked(VideoMode::Live, lock);
  if (shift & HeldLeft) {
    Selecting_ = true;
    ScaleToFrame(x, y, viewWidth, viewHeight);
    SelLeft = SelRight = x;
    SelTop = SelBottom = y;
    LogPoint(SessionEvent::Kind::Press, x, y);
  } else if (shift & HeldRight) {
    LogUserAction(SessionEvent::Kind::Right);
    Selecting_ = false;
    SelLeft = SelTop = SelRight = SelBottom = 0;
    RetireWorkerLocked(lock);
  } else {
    LogUserAction(SessionEvent::Kind::PressOther);
  }
}

void VideoController::MouseMoved(ShiftState /*shift*/, std::int32_t x, std::int32_t y,
                                 std::int32_t viewWidth, std::int32_t viewHeight) {
  {
    // Most moves come with no drag at all: nothing to do, nothing to wait for.
    MutexLock lock(mutex_);
    if (!Selecting_ && waitingActions_.empty()) return;
  }
  Act([=, this](RetiringLock&) REQUIRES(mutex_) {
    if (!Selecting_) return;
    std::int32_t frameX = x;
    std::int32_t frameY = y;
    ScaleToFrame(frameX, frameY, viewWidth, viewHeight);
    if (frameX == SelRight && frameY == SelBottom) return;
    SelRight = frameX;
    SelBottom = frameY;
    LogPoint(SessionEvent::Kind::Move, frameX, frameY);
  });
}

void VideoController::MouseReleased(MouseButton /*button*/, ShiftState /*shift*/, std::int32_t x,
                                    std::int32_t y, std::int32_t viewWidth,
                                    std::int32_t viewHeight) {
  Act([=, this](RetiringLock& lock)
          REQUIRES(mutex_) { MouseUpLocked(x, y, viewWidth, viewHeight, lock); });
}

void VideoController::MouseUpLocked(std::int32_t x, std::int32_t y, std::int32_t viewWidth,
                                    std::int32_t viewHeight, RetiringLock& lock) {
  if (!Selecting_) return;
  Selecting_ = false;
  ScaleToFrame(x, y, viewWidth, viewHeight);
  SelRight = x;
  SelBottom = y;
  LogPoint(SessionEvent::Kind::Release, x, y);
  if (SelRight < SelLeft) std::swap(SelLeft, SelRight);
  if (SelBottom < SelTop) std::swap(SelTop, SelBottom);
  // The selection supersedes any worker (an acquisition may have started one since the press).
  // It is stopped before the template is taken: the core refuses a stopped worker's frame, so
  // none of its passes can change the planes the template is taken from afterwards.
  SetModeLocked(VideoMode::Live, lock);
  const bool taken =
      core_.TakeTemplate(SelLeft, SelTop, SelRight - SelLeft + 1, SelBottom - SelTop + 1);
  if (ports_.afterPlanesTaken) ports_.afterPlanesTaken();
  if (!taken) return;
  StartWorkerLocked(VideoMode::ManualTrack, {SelLeft, SelTop, SelRight, SelBottom}, lock);
}

void VideoController::DispatcherButton(bool down, VideoMode modeWhenDown) {
  Act([=, this](RetiringLock& lock)
          REQUIRES(mutex_) { DispatcherButtonLocked(down, modeWhenDown, lock); });
}

void VideoController::DispatcherButtonLocked(bool down, VideoMode modeWhenDown,
                                             RetiringLock& lock) {
  LogUserAction(modeWhenDown == VideoMode::Watch ? SessionEvent::Kind::Watch
                                                 : SessionEvent::Kind::Measure);
  if (down) {
    // The worker is stopped before the snapshot: a pass of it that ran later would measure
    // against the new background and move it.
    SetModeLocked(modeWhenDown, lock);
    core_.TakeBackground();
    if (ports_.afterPlanesTaken) ports_.afterPlanesTaken();
  } else {
    SetModeLocked(VideoMode::Live, lock);
    // A worker's frame is measured while the core is held and only while the worker is not
    // stopped: it lands before the reset or not at all, so nothing can be acquired afterwards.
    core_.StopMeasuring();
  }
}

void VideoController::SnapshotToggled(bool snapshotDown) {
  DispatcherButton(snapshotDown, VideoMode::Live);
}

void VideoController::WatchToggled(bool watchDown) {
  DispatcherButton(watchDown, VideoMode::Watch);
}

void VideoController::LogUserAction(SessionEvent::Kind kind, SelectionRect rect) {
  if (!ports_.session) return;
  SessionEvent event;
  event.kind = kind;
  event.left = rect.left;
  event.top = rect.top;
  event.right = rect.right;
  event.bottom = rect.bottom;
  ports_.session->UserActed(event);
}

void VideoController::LogFrameSkipped(std::int64_t frame) {
  if (!ports_.session) return;
  SessionEvent event;
  event.kind = SessionEvent::Kind::Skipped;
  event.frame = frame;
  ports_.session->UserActed(event);
}

void VideoController::LogPoint(SessionEvent::Kind kind, std::int32_t x, std::int32_t y) {
  LogUserAction(kind, {x, y, 0, 0});
}

VideoMode VideoController::Mode() const {
  MutexLock lock(mutex_);
  return Mode_;
}

bool VideoController::Selecting() const {
  MutexLock lock(mutex_);
  return Selecting_;
}

SelectionRect VideoController::Selection() const {
  MutexLock lock(mutex_);
  return {SelLeft, SelTop, SelRight, SelBottom};
}

std::int32_t VideoController::GrabWidth() const {
  MutexLock lock(mutex_);
  return GrabWidth_;
}

std::int32_t VideoController::GrabHeight() const {
  MutexLock lock(mutex_);
  return GrabHeight_;
}

bool VideoController::Connecting() const {
  MutexLock lock(mutex_);
  return connecting_;
}

std::shared_ptr<TrackingWorker> VideoController::Worker() const {
  MutexLock lock(mutex_);
  return Worker_;
}

FrameSize VideoController::OfferedFrameSize() const {
  MutexLock lock(mutex_);
  return {OfferedWidth_, OfferedHeight_};
}

bool VideoController::Closed() const {
  MutexLock lock(mutex_);
  return closed_;
}

}  // namespace vantrel
