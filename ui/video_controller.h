// The video window's logic without a window: capture start and stop, frame dispatch, overlay,
// automatic acquisition, the five-second timer, region selection and the dispatcher's buttons.
//
// Threads: SampleGrabberBuffer runs on the capture thread; everything else on the main thread
// (the accessors on any thread). One lock guards the window's state and the drawing, so each
// frame is dispatched, processed and drawn against one consistent state; the frame planes are
// guarded by the core's FrameMutex, always taken after the controller's lock. Workers are
// stopped and destroyed only after both locks are released.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/frame_bitmap.h"
#include "core/frame_processing.h"
#include "core/main_thread_call.h"
#include "platform/capture_graph.h"
#include "ui/display_surface.h"
#include "ui/mouse_input.h"
#include "ui/session_log.h"
#include "ui/video_mode.h"
#include "ui/window_ports.h"

namespace vantrel {

struct VideoControllerPorts {
  CaptureGraph* capture = nullptr;
  DisplaySurface* surface = nullptr;
  WindowTitle* title = nullptr;
  ErrorReport* errors = nullptr;
  SingleShotTimer* terminateAutoMethodTimer = nullptr;
  PostToMainThread postToMainThread;
  FrameObserver* observer = nullptr;  // optional
  SessionLog* session = nullptr;      // optional: records the frames and the user's actions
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
  void FormShow();
  void FormCloseQuery();  // both closing paths; stops frames before releasing what they use

  // Capture thread: one captured frame of `length` bytes, bottom-up RGB24.
  void SampleGrabberBuffer(const std::uint8_t* buffer, std::size_t length,
                           std::int64_t timestampNs);

  // Main thread.
  void WorkerFrameReady(TFrameProcessing& sender, const FrameBitmap& graphic, std::int32_t left,
                        std::int32_t top, std::int32_t right, std::int32_t bottom);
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
  std::shared_ptr<TFrameProcessing> Worker() const;
  bool Closed() const;

 private:
  using WorkerList = std::vector<std::shared_ptr<TFrameProcessing>>;

  // Each takes the controller's lock; retired workers are appended to `retired`.
  void SetModeLocked(std::uint8_t mode, WorkerList& retired);
  void StartWorkerLocked(std::uint8_t mode, SelectionRect rect, WorkerList& retired);
  void DrawLiveFrameLocked(std::uint8_t mode, WorkerList& retired);
  void AcquireLocked(TPoint centre, std::int32_t radius, WorkerList& retired);
  void DispatcherButton(bool down, std::uint8_t modeWhenDown);
  void LogUserAction(SessionEvent::Kind kind, SelectionRect rect = {});  // under the lock

  VideoControllerPorts ports_;

  mutable std::mutex mutex_;  // guards everything below and the drawing on the surface
  std::unique_ptr<FrameBitmap> FrameDIB;
  bool Selecting_ = false;
  std::int32_t SelLeft = 0;
  std::int32_t SelTop = 0;
  std::int32_t SelRight = 0;
  std::int32_t SelBottom = 0;
  std::int32_t GrabWidth_ = 0;
  std::int32_t GrabHeight_ = 0;
  std::shared_ptr<TFrameProcessing> Worker_;
  std::uint8_t Mode_ = ModeLive;
  bool closed_ = false;
  bool reportedFrameError_ = false;
};

}  // namespace vantrel
