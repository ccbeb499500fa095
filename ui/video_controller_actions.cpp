// The user's actions: the mouse's selection and the dispatcher's buttons, each run between
// whole frames (see Act).
#include <utility>

#include "ui/video_controller.h"

namespace vantrel {

void VideoController::MousePressed(MouseButton /*button*/, HeldKeys shift, std::int32_t x,
                                   std::int32_t y, std::int32_t viewWidth,
                                   std::int32_t viewHeight) {
  Act([=, this](RetiringLock& lock)
          REQUIRES(mutex_) { PressLocked(shift, x, y, viewWidth, viewHeight, lock); });
}

void VideoController::PressLocked(HeldKeys shift, std::int32_t x, std::int32_t y,
                                  std::int32_t viewWidth, std::int32_t viewHeight,
                                  RetiringLock& lock) {
  SetModeLocked(VideoMode::Live, lock);
  if (shift & LeftButtonHeld) {
    selecting_ = true;
    ScaleToFrame(x, y, viewWidth, viewHeight);
    selection_.left = selection_.right = x;
    selection_.top = selection_.bottom = y;
    log_.Point(SessionEvent::Kind::Press, x, y);
  } else if (shift & RightButtonHeld) {
    log_.Action(SessionEvent::Kind::Right);
    selecting_ = false;
    selection_ = {};
    RetireWorkerLocked(lock);
  } else {
    log_.Action(SessionEvent::Kind::PressOther);
  }
}

void VideoController::MouseMoved(HeldKeys /*shift*/, std::int32_t x, std::int32_t y,
                                 std::int32_t viewWidth, std::int32_t viewHeight) {
  {
    // Most moves come with no drag at all: nothing to do, nothing to wait for.
    MutexLock lock(mutex_);
    if (!selecting_ && waitingActions_.empty()) return;
  }
  Act([=, this](RetiringLock&) REQUIRES(mutex_) {
    if (!selecting_) return;
    std::int32_t frameX = x;
    std::int32_t frameY = y;
    ScaleToFrame(frameX, frameY, viewWidth, viewHeight);
    if (frameX == selection_.right && frameY == selection_.bottom) return;
    selection_.right = frameX;
    selection_.bottom = frameY;
    log_.Point(SessionEvent::Kind::Move, frameX, frameY);
  });
}

void VideoController::MouseReleased(MouseButton /*button*/, HeldKeys /*shift*/, std::int32_t x,
                                    std::int32_t y, std::int32_t viewWidth,
                                    std::int32_t viewHeight) {
  Act([=, this](RetiringLock& lock)
          REQUIRES(mutex_) { ReleaseLocked(x, y, viewWidth, viewHeight, lock); });
}

void VideoController::ReleaseLocked(std::int32_t x, std::int32_t y, std::int32_t viewWidth,
                                    std::int32_t viewHeight, RetiringLock& lock) {
  if (!selecting_) return;
  selecting_ = false;
  ScaleToFrame(x, y, viewWidth, viewHeight);
  selection_.right = x;
  selection_.bottom = y;
  log_.Point(SessionEvent::Kind::Release, x, y);
  if (selection_.right < selection_.left) std::swap(selection_.left, selection_.right);
  if (selection_.bottom < selection_.top) std::swap(selection_.top, selection_.bottom);
  // The selection supersedes any worker (an acquisition may have started one since the press).
  // It is stopped before the template is taken: the core refuses a stopped worker's frame, so
  // none of its passes can change the planes the template is taken from afterwards.
  SetModeLocked(VideoMode::Live, lock);
  const bool taken =
      core_.TakeTemplate(selection_.left, selection_.top, selection_.right - selection_.left + 1,
                         selection_.bottom - selection_.top + 1);
  if (!taken) return;
  StartWorkerLocked(VideoMode::ManualTrack, selection_, lock);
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

}  // namespace vantrel
