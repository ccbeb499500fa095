// The video window's logic without a window: capture start and stop, frame dispatch, overlay,
// automatic acquisition, the five-second timer, region selection and the dispatcher's buttons.
//
// Threads: SampleGrabberBuffer runs on the capture thread; everything else on the main thread
// (the accessors on any thread). One lock guards the window's state and the drawing, so each
// frame is dispatched, processed and drawn against one consistent state; the frame planes are
// guarded by the core's FrameMutex, always taken after the controller's lock. Workers retired
// under the lock are destroyed once it is released (RetiringLock).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/frame_bitmap.h"
#include "core/frame_processing.h"
#include "core/main_thread_call.h"
#include "core/mutex.h"
#include "core/processing_state.h"
#include "core/track_loss.h"
#include "ports/capture_graph.h"
#include "ports/display_surface.h"
#include "ports/window_ports.h"
#include "ui/mouse_input.h"
#include "ui/retiring_lock.h"
#include "ui/session_log.h"
#include "ui/video_mode.h"

namespace vantrel {

struct VideoControllerPorts {
  CaptureGraph* capture = nullptr;
  DisplaySurface* surface = nullptr;
  WindowTitle* title = nullptr;
  ErrorReport* errors = nullptr;
  SingleShotTimer* terminateAutoMethodTimer = nullptr;
  PostToMainThread postToMainThread;
  FrameObserver* observer = nullptr;            // optional
  double lossThreshold = DefaultLossThreshold;  // handed to every tracking worker
  SessionLog* session = nullptr;  // optional: records the frames and the user's actions
  // Tests only: runs on the main thread, with the window's lock held, right after a selection
  // or a background snapshot took what it needs from the frame planes (a preempted main thread).
  std::function<void()> afterPlanesTaken;
  // Tests only: handed to every tracking worker the window starts.
  PassPointHook workerPassPoints;
};

struct SelectionRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const SelectionRect&, const SelectionRect&) = default;
};

class VideoController {
 public:
  explicit VideoController(VideoControllerPorts ports);
  ~VideoController();  // runs FormCloseQuery if it has not run

  VideoController(const VideoController&) = delete;
  VideoController& operator=(const VideoController&) = delete;

  // Window life (main thread).
  void FormCreate();
  // Returns without waiting for the capture: the connection completes on the main thread later
  // (see Connecting), and a source that delivers nothing in time gets the 0 x 0 title.
  void FormShow();
  void FormCloseQuery();  // both closing paths; stops frames before releasing what they use

  // Capture thread: one captured frame of `length` bytes, bottom-up RGB24.
  void SampleGrabberBuffer(const std::uint8_t* buffer, std::size_t length,
                           std::int64_t timestampNs);
  // Capture thread: a frame of another size than the build's. Dropped; once the capture has been
  // accepted at the build's size the user is told, the first time only.
  void FrameOfOtherSize(std::int32_t width, std::int32_t height, std::int64_t timestampNs);

  // Main thread.
  void WorkerFrameReady(TFrameProcessing& sender, const FrameBitmap& graphic, std::int32_t left,
                        std::int32_t top, std::int32_t right, std::int32_t bottom,
                        std::int32_t score, bool lost);
  void TerminateAutoMethodTimerTimer();
  void DXDrawMouseDown(MouseButton button, ShiftState shift, std::int32_t x, std::int32_t y,
                       std::int32_t viewWidth, std::int32_t viewHeight);
  void DXDrawMouseMove(ShiftState shift, std::int32_t x, std::int32_t y, std::int32_t viewWidth,
                       std::int32_t viewHeight);
  void DXDrawMouseUp(MouseButton button, ShiftState shift, std::int32_t x, std::int32_t y,
                     std::int32_t viewWidth, std::int32_t viewHeight);

  // The dispatcher's buttons (main thread), given whether the button shows pressed in after
  // the click.
  void SnapShotBackgroundActionExecute(bool toolButton1Down);
  void ToolButton2Click(bool toolButton2Down);

  // State, for the windows, the replay and tests (any thread).
  std::uint8_t Mode() const;
  bool Selecting() const;
  SelectionRect Selection() const;
  std::int32_t GrabWidth() const;
  std::int32_t GrabHeight() const;
  // From FormShow's start of the capture until its outcome has been taken.
  bool Connecting() const;
  std::shared_ptr<TFrameProcessing> Worker() const;
  // The frame size the source offered: the connected size, or, when no format of the build's
  // size was offered, the first format's (0 x 0 when none).
  void OfferedFrameSize(std::int32_t& width, std::int32_t& height) const;
  bool Closed() const;

 private:
  // Workers that these retire are destroyed when `lock` is released.
  void SetModeLocked(std::uint8_t mode, RetiringLock& lock) REQUIRES(mutex_);
  void StartWorkerLocked(std::uint8_t mode, SelectionRect rect, RetiringLock& lock)
      REQUIRES(mutex_);
  void DrawLiveFrameLocked(std::uint8_t mode, RetiringLock& lock) REQUIRES(mutex_, FrameMutex);
  void AcquireLocked(TPoint centre, std::int32_t radius, RetiringLock& lock)
      REQUIRES(mutex_, FrameMutex);
  void DispatcherButton(bool down, std::uint8_t modeWhenDown) EXCLUDES(mutex_, FrameMutex);
  void ReportDecisionLocked(FrameDecision decision) REQUIRES(mutex_);
  // Main thread: the outcome of the capture's start (empty: connected).
  void ConnectionComplete(const std::string& failure) EXCLUDES(mutex_, FrameMutex);
  void LogUserAction(SessionEvent::Kind kind, SelectionRect rect = {}) REQUIRES(mutex_);

  VideoControllerPorts ports_;

  mutable Mutex mutex_;  // guards everything below and the drawing on the surface
  std::unique_ptr<FrameBitmap> FrameDIB GUARDED_BY(mutex_);
  bool Selecting_ GUARDED_BY(mutex_) = false;
  std::int32_t SelLeft GUARDED_BY(mutex_) = 0;
  std::int32_t SelTop GUARDED_BY(mutex_) = 0;
  std::int32_t SelRight GUARDED_BY(mutex_) = 0;
  std::int32_t SelBottom GUARDED_BY(mutex_) = 0;
  std::int32_t GrabWidth_ GUARDED_BY(mutex_) = 0;
  std::int32_t GrabHeight_ GUARDED_BY(mutex_) = 0;
  std::int32_t OfferedWidth_ GUARDED_BY(mutex_) = 0;
  std::int32_t OfferedHeight_ GUARDED_BY(mutex_) = 0;
  std::shared_ptr<TFrameProcessing> Worker_ GUARDED_BY(mutex_);
  std::uint8_t Mode_ GUARDED_BY(mutex_) = ModeLive;
  bool closed_ GUARDED_BY(mutex_) = false;
  bool reportedFrameError_ GUARDED_BY(mutex_) = false;
  bool connecting_ GUARDED_BY(mutex_) = false;
  bool reportedOtherSize_ GUARDED_BY(mutex_) = false;
};

}  // namespace vantrel
