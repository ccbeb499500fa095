// The user's actions: the mouse's selection and the dispatcher's buttons, each run between
// whole frames (see Act).
#include <utility>

#include "ui/video_controller.h"

namespace vantrel {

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
    log_.Point(SessionEvent::Kind::Press, x, y);
  } else if (shift & HeldRight) {
    log_.Action(SessionEvent::Kind::Right);
    Selecting_ = false;
    SelLeft = SelTop = SelRight = SelBottom = 0;
    RetireWorkerLocked(lock);
  } else {
    log_.Action(SessionEvent::Kind::PressOther);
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
    log_.Point(SessionEvent::Kind::Move, frameX, frameY);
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
  log_.Point(SessionEvent::Kind::Release, x, y);
  if (SelRight < SelLeft) std::swap(SelLeft, SelRight);
  if (SelBottom < SelTop) std::swap(SelTop, SelBottom);
  // The selection supersedes any worker (an acquisition may have started one since the press).
  // It is stopped before the template is taken: its passes hold the core and test the stop
  // there, so none of them can overwrite the template afterwards.
  SetModeLocked(VideoMode::Live, lock);
  const bool taken =
      core_.TakeTemplate(SelLeft, SelTop, SelRight - SelLeft + 1, SelBottom - SelTop + 1);
  if (!taken) return;
  StartWorkerLocked(VideoMode::ManualTrack, {SelLeft, SelTop, SelRight, SelBottom}, lock);
}

void VideoController::DispatcherButton(bool down, VideoMode modeWhenDown) {
  Act([=, this](RetiringLock& lock)
          REQUIRES(mutex_) { DispatcherButtonLocked(down, modeWhenDown, lock); });
}

void VideoController::DispatcherButtonLocked(bool down, VideoMode modeWhenDown,
                                             RetiringLock& lock) {
  log_.Action(modeWhenDown == VideoMode::Watch ? SessionEvent::Kind::Watch
                                               : SessionEvent::Kind::Measure);
  if (down) {
    // The worker is stopped before the snapshot: a pass of it that ran later would measure
    // against the new background and move it.
    SetModeLocked(modeWhenDown, lock);
    core_.TakeBackground();
  } else {
    SetModeLocked(VideoMode::Live, lock);
    // A worker's pass measures while it holds the core: it ends before the reset or finds the
    // hook gone, so no measurement lands after it and nothing can be acquired afterwards.
    core_.StopMeasuring();
  }
}

void VideoController::SnapshotToggled(bool snapshotDown) {
  DispatcherButton(snapshotDown, VideoMode::Live);
}

void VideoController::WatchToggled(bool watchDown) {
  DispatcherButton(watchDown, VideoMode::Watch);
}

}  // namespace vantrel
