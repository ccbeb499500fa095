// The video window's logic without a window: capture start and stop, frame dispatch, overlay,
// automatic acquisition, the five-second timer, region selection and the dispatcher's buttons;
// one result per dispatched frame for the observer. Its jobs live in a file each:
// video_controller_capture.cpp (format and titles), video_controller_frames.cpp (dispatch,
// drawing, results), video_controller_session.cpp (workers, acquisition, timer, waiting
// actions), video_controller_actions.cpp (mouse and buttons); the session log is
// SessionActionLog.
//
// Threads: FrameCaptured runs on the capture thread; everything else on the main thread
// (the accessors on any thread). One lock guards the window's state and the drawing, so each
// frame is dispatched, processed and drawn against one consistent state. The controller owns the
// frame core and lends it to the tracking workers it starts; it calls the core with its lock
// held. Workers retired under the lock are destroyed once it is released (RetiringLock).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "core/frame_bitmap.h"
#include "core/frame_core.h"
#include "core/main_thread_call.h"
#include "core/mutex.h"
#include "core/track_loss.h"
#include "core/tracking_worker.h"
#include "ports/display_surface.h"
#include "ports/video_capture.h"
#include "ports/window_ports.h"
#include "ui/frame_result_order.h"
#include "ui/mouse_input.h"
#include "ui/retiring_lock.h"
#include "ui/session_action_log.h"
#include "ui/session_log.h"
#include "ui/tracking_settings.h"
#include "ui/video_mode.h"

namespace vantrel {

struct VideoControllerPorts {
  VideoCapture* capture = nullptr;
  DisplaySurface* surface = nullptr;
  WindowTitle* title = nullptr;
  ErrorReport* errors = nullptr;
  SingleShotTimer* autoTrackTimer = nullptr;
  PostToMainThread postToMainThread;
  FrameObserver* observer = nullptr;  // optional
  SessionLog* session = nullptr;      // optional: records the frames and the user's actions
};

struct SelectionRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const SelectionRect&, const SelectionRect&) = default;
};

// Makes a tracking worker on `core` for the rectangle `rect`, delivering through `post`.
using WorkerFactory = std::function<std::shared_ptr<TrackingWorker>(
    FrameCore& core, SelectionRect rect, PostToMainThread post)>;

// The program's workers.
std::shared_ptr<TrackingWorker> MakeTrackingWorker(FrameCore& core, SelectionRect rect,
                                                   PostToMainThread post);

class VideoController {
 public:
  explicit VideoController(VideoControllerPorts ports, TrackingSettings settings = {});
  ~VideoController();  // runs Close if it has not run

  VideoController(const VideoController&) = delete;
  VideoController& operator=(const VideoController&) = delete;

  // Window life (main thread).
  void PrepareLiveFrame();
  // Returns without waiting for the capture: the connection completes on the main thread later
  // (see Connecting), and a source that delivers nothing in time gets the 0 x 0 title.
  void StartCapture();
  void Close();  // both closing paths; stops frames before releasing what they use

  // Capture thread: one captured frame of `length` bytes, RGB24 top row first.
  void FrameCaptured(const std::uint8_t* buffer, std::size_t length, std::int64_t timestampNs);
  // Capture thread: a frame of another size than the build's. Dropped; once the capture has been
  // accepted at the build's size the user is told, the first time only.
  void FrameOfOtherSize(std::int32_t width, std::int32_t height, std::int64_t timestampNs);

  // Main thread. The user's actions and the five-second timer never act between a frame's
  // hand-over to the worker and its picture: one that comes meanwhile waits for the picture
  // (a pass takes a few milliseconds), so that every action lands between whole frames, as
  // the replay of a recorded session puts it. One that comes before the first frame waits for
  // that frame's picture.
  void WorkerFrameReady(TrackingWorker& sender, const FrameBitmap& graphic, std::int32_t left,
                        std::int32_t top, std::int32_t right, std::int32_t bottom,
                        std::int32_t score, bool lost);
  void AutoTrackTimedOut();
  void MousePressed(MouseButton button, HeldKeys shift, std::int32_t x, std::int32_t y,
                    std::int32_t viewWidth, std::int32_t viewHeight);
  void MouseMoved(HeldKeys shift, std::int32_t x, std::int32_t y, std::int32_t viewWidth,
                  std::int32_t viewHeight);
  void MouseReleased(MouseButton button, HeldKeys shift, std::int32_t x, std::int32_t y,
                     std::int32_t viewWidth, std::int32_t viewHeight);

  // The dispatcher's buttons (main thread), given whether the button shows pressed in after
  // the click.
  void SnapshotToggled(bool snapshotDown);
  void WatchToggled(bool watchDown);

  // State, for the windows, the replay and tests (any thread).
  VideoMode Mode() const;
  bool Selecting() const;
  SelectionRect Selection() const;
  std::int32_t ConnectedWidth() const;
  std::int32_t ConnectedHeight() const;
  // From StartCapture's start of the capture until its outcome has been taken.
  bool Connecting() const;
  std::shared_ptr<TrackingWorker> Worker() const;
  // The frame size the source offered: the connected size, or, when no format of the build's
  // size was offered, the first format's (0 x 0 when none).
  FrameSize OfferedFrameSize() const;
  bool Closed() const;

  // Where the tracking workers started from now on come from (tests make slow or held ones).
  // Main thread, before the frames come.
  void SetWorkerFactory(WorkerFactory factory);
  // For tests: the frame core the window works on.
  FrameCore& Core() { return core_; }

 private:
  using Action = std::function<void(RetiringLock& lock)>;

  // The capture's start and its format (video_controller_capture.cpp).
  // Main thread: the outcome of the capture's start (empty: connected).
  void ConnectionComplete(const std::string& failure) EXCLUDES(mutex_);

  // Frame dispatch and drawing (video_controller_frames.cpp).
  void DrawLiveFrameLocked(VideoMode mode, RetiringLock& lock) REQUIRES(mutex_);
  void ShowPicture(TrackingWorker& sender, const FrameBitmap& graphic, std::int32_t left,
                   std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t score,
                   bool lost) EXCLUDES(mutex_);
  // `result` with the measurement as it stands.
  FrameResult MeasuredLocked(FrameResult result) const REQUIRES(mutex_);
  // Hands the results that are ready to the observer, in order, without the lock.
  void GiveOutResults() EXCLUDES(mutex_);

  // The tracking session (video_controller_session.cpp). Workers that these retire are
  // destroyed when `lock` is released.
  void AcquireLocked(FramePoint centre, std::int32_t radius, RetiringLock& lock) REQUIRES(mutex_);
  void StartWorkerLocked(VideoMode mode, SelectionRect rect, RetiringLock& lock) REQUIRES(mutex_);
  void SetModeLocked(VideoMode mode, RetiringLock& lock) REQUIRES(mutex_);
  void RetireWorkerLocked(RetiringLock& lock) REQUIRES(mutex_);
  // Runs `action` under the lock now, or after the picture of the frame the worker has.
  void Act(Action action) EXCLUDES(mutex_);
  void RunWaitingActions() EXCLUDES(mutex_);
  bool ActionsMustWaitLocked() const REQUIRES(mutex_);

  // The user's actions (video_controller_actions.cpp).
  void PressLocked(HeldKeys shift, std::int32_t x, std::int32_t y, std::int32_t viewWidth,
                   std::int32_t viewHeight, RetiringLock& lock) REQUIRES(mutex_);
  void ReleaseLocked(std::int32_t x, std::int32_t y, std::int32_t viewWidth,
                     std::int32_t viewHeight, RetiringLock& lock) REQUIRES(mutex_);
  void DispatcherButton(bool down, VideoMode modeWhenDown) EXCLUDES(mutex_);
  void DispatcherButtonLocked(bool down, VideoMode modeWhenDown, RetiringLock& lock)
      REQUIRES(mutex_);

  VideoControllerPorts ports_;
  const TrackingSettings settings_;
  // Before the workers it is lent to, so that it outlives them.
  FrameCore core_;

  mutable Mutex mutex_;  // guards everything below and the drawing on the surface
  // The window and its capture.
  std::unique_ptr<FrameBitmap> liveFrame_ GUARDED_BY(mutex_);
  bool closed_ GUARDED_BY(mutex_) = false;
  bool connecting_ GUARDED_BY(mutex_) = false;
  std::int32_t connectedWidth_ GUARDED_BY(mutex_) = 0;
  std::int32_t connectedHeight_ GUARDED_BY(mutex_) = 0;
  std::int32_t offeredWidth_ GUARDED_BY(mutex_) = 0;
  std::int32_t offeredHeight_ GUARDED_BY(mutex_) = 0;
  bool reportedOtherSize_ GUARDED_BY(mutex_) = false;
  bool reportedFrameError_ GUARDED_BY(mutex_) = false;
  // The selection.
  bool selecting_ GUARDED_BY(mutex_) = false;
  SelectionRect selection_ GUARDED_BY(mutex_);  // being dragged, or last dragged
  // The session.
  VideoMode mode_ GUARDED_BY(mutex_) = VideoMode::Live;
  std::shared_ptr<TrackingWorker> worker_ GUARDED_BY(mutex_);
  WorkerFactory makeWorker_ GUARDED_BY(mutex_) = MakeTrackingWorker;
  // The current worker has taken a frame whose picture has not been delivered yet.
  bool workerFrameInFlight_ GUARDED_BY(mutex_) = false;
  std::int64_t workerFrameIndex_ GUARDED_BY(mutex_) = 0;  // that frame, counted as below
  std::deque<Action> waitingActions_ GUARDED_BY(mutex_);
  // The frames and their results.
  std::int64_t dispatchedFrames_ GUARDED_BY(mutex_) = 0;  // frames dispatched, from 0
  FrameResultOrder results_ GUARDED_BY(mutex_);
  bool givingOut_ GUARDED_BY(mutex_) = false;  // a thread is handing results to the observer
  SessionActionLog log_ GUARDED_BY(mutex_);
};

}  // namespace vantrel
