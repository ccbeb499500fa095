#include "ui/video_controller.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "core/foreground_measure.h"
#include "core/intensity_pipeline.h"
#include "core/processing_state.h"
#include "core/template_search.h"
#include "ui/format_negotiation.h"

namespace vantrel {

namespace {
bool IsTrackingMode(std::uint8_t mode) { return mode == ModeManualTrack || mode == ModeAutoTrack; }

// A worker that will not be fed again is asked to stop at once; it is destroyed (and its thread
// joined) by the caller once the locks are released.
void Retire(std::shared_ptr<TFrameProcessing>& worker,
            std::vector<std::shared_ptr<TFrameProcessing>>& retired) {
  if (!worker) return;
  worker->RequestStop();
  retired.push_back(std::move(worker));
  worker = nullptr;
}
}  // namespace

VideoController::VideoController(VideoControllerPorts ports) : ports_(std::move(ports)) {}

VideoController::~VideoController() { FormCloseQuery(); }

void VideoController::FormCreate() {
  std::lock_guard lock(mutex_);
  if (!FrameDIB) FrameDIB = std::make_unique<FrameBitmap>();
}

void VideoController::FormShow() {
  CaptureGraph& capture = *ports_.capture;
  capture.SetErrorHandler([errors = ports_.errors](const std::string& message) {
    if (errors) errors->ReportError(message);
  });
  capture.SetFrameHandler(
      [this](const std::uint8_t* buffer, std::size_t length, std::int64_t timestampNs) {
        SampleGrabberBuffer(buffer, length, timestampNs);
      });

  std::string error;
  if (!capture.Open(error)) {
    capture.SetFrameHandler({});
    ports_.errors->ReportError(error);
    return;
  }
  const MediaTypeList mediaTypes = capture.MediaTypes();
  const std::int32_t index = FindFormatIndex(mediaTypes, FrameWidth, FrameHeight);
  if (index == -1) {
    capture.SetFrameHandler({});
    ports_.title->SetTitle(UnsupportedFormatTitle());
    return;
  }
  capture.SetFormat(mediaTypes[static_cast<std::size_t>(index)]);
  if (!capture.Run(error)) {
    capture.SetFrameHandler({});
    ports_.errors->ReportError(error);
    return;
  }

  std::int32_t width = 0;
  std::int32_t height = 0;
  capture.GetGrabSize(width, height);
  std::string title = ConnectedTitle(width, height);
  {
    std::lock_guard lock(mutex_);
    GrabWidth_ = width;
    GrabHeight_ = height;
    if (width == FrameWidth && height == FrameHeight) {
      Selecting_ = false;
      SelLeft = SelTop = SelRight = SelBottom = 0;
      Mode_ = ModeLive;
    }
  }
  if (width != FrameWidth || height != FrameHeight) {
    title += WrongSizeSuffix;
    capture.SetFrameHandler({});
  }
  ports_.title->SetTitle(title);
}

void VideoController::FormCloseQuery() {
  WorkerList retired;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    Retire(Worker_, retired);
  }
  // Frame delivery ends before anything that frames use is released.
  if (ports_.capture) {
    ports_.capture->SetFrameHandler({});
    ports_.capture->Stop();
  }
  retired.clear();
  std::lock_guard lock(mutex_);
  FrameDIB.reset();
}

void VideoController::SampleGrabberBuffer(const std::uint8_t* buffer, std::size_t length,
                                          std::int64_t timestampNs) {
  if (ports_.observer && !ports_.observer->FrameArriving(timestampNs)) return;
  WorkerList retired;  // destroyed last, after the lock is released
  std::uint8_t dispatchedMode = 0xff;
  {
    std::lock_guard lock(mutex_);
    DisplaySurface& surface = *ports_.surface;
    // A frame of another size can only come before the size check; it is never read.
    const bool usable = !closed_ && FrameDIB && length == static_cast<std::size_t>(FrameBytes) &&
                        GrabWidth_ == FrameWidth && GrabHeight_ == FrameHeight;
    if (usable && ports_.session) ports_.session->FrameArrived(buffer, length, timestampNs);
    if (usable && surface.HasSurface() && surface.IsReady()) {
      dispatchedMode = Mode_;
      try {
        if (IsTrackingMode(Mode_)) {
          if (Worker_) Worker_->PushFrame(buffer);
        } else if (Mode_ == ModeLive || Mode_ == ModeWatch) {
          std::lock_guard frameLock(FrameMutex);
          StoreFrame(buffer);
          PrepareFrame();
          FinishFrame();
          LoadFrame(FrameDIB->Bits());
          DrawLiveFrameLocked(Mode_, retired);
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
  retired.clear();
  if (ports_.observer) ports_.observer->FrameDispatched(timestampNs, dispatchedMode);
}

// Runs with the controller's lock and the frame lock held, right after the frame was processed.
void VideoController::DrawLiveFrameLocked(std::uint8_t mode, WorkerList& retired) {
  DisplaySurface& surface = *ports_.surface;
  if (surface.HasSurface()) surface.DrawBitmap(*FrameDIB);
  if (surface.HasSurface()) surface.Rectangle(SelLeft, SelTop, SelRight, SelBottom);
  if (surface.HasSurface()) {
    const TPoint centre = Centroid.load();
    const std::int32_t radius = ObjectRadius.load();
    surface.MoveToEx(centre.X, centre.Y + 2);
    surface.LineTo(centre.X, centre.Y - 2);
    surface.MoveToEx(centre.X + 2, centre.Y);
    surface.LineTo(centre.X - 2, centre.Y);
    if (mode != ModeWatch && ObjectDensity.load() > DensityThreshold) {
      AcquireLocked(centre, radius, retired);
    } else if (mode == ModeWatch) {
      surface.Rectangle(centre.X - radius, centre.Y - radius, centre.X + radius, centre.Y + radius);
    }
  }
  if (surface.HasSurface()) surface.ReleaseDC();
  if (surface.HasSurface()) surface.Flip();
}

void VideoController::AcquireLocked(TPoint centre, std::int32_t radius, WorkerList& retired) {
  if (!(std::abs(centre.X - FrameWidth / 2) < MinRadius)) return;
  if (!(std::abs(centre.Y - FrameHeight / 2) < MinRadius)) return;
  if (!(radius > MinRadius) || !(radius < MaxRadius)) return;
  ports_.surface->Rectangle(centre.X - radius, centre.Y - radius, centre.X + radius,
                            centre.Y + radius);
  if (!ExtractTemplate(centre.X - radius, GrabHeight_ - 1 - (centre.Y - radius), 2 * radius,
                       2 * radius)) {
    return;
  }
  StartWorkerLocked(ModeAutoTrack,
                    {centre.X - radius, centre.Y - radius, centre.X + radius, centre.Y + radius},
                    retired);
  PostProcessHook = nullptr;
  ports_.terminateAutoMethodTimer->Start();
}

void VideoController::StartWorkerLocked(std::uint8_t mode, SelectionRect rect,
                                        WorkerList& retired) {
  // The worker it replaces would never be fed again: it is stopped and freed.
  Retire(Worker_, retired);
  Mode_ = mode;
  Worker_ = std::make_shared<TFrameProcessing>(rect.left, rect.top, rect.right, rect.bottom,
                                               ports_.postToMainThread);
  Worker_->SetOnFrameReady(
      [this](TFrameProcessing& sender, const FrameBitmap& graphic, std::int32_t left,
             std::int32_t top, std::int32_t right,
             std::int32_t bottom) { WorkerFrameReady(sender, graphic, left, top, right, bottom); });
}

void VideoController::SetModeLocked(std::uint8_t mode, WorkerList& retired) {
  Mode_ = mode;
  // Outside the tracking modes no worker is fed; a later tracking run starts a new one.
  if (!IsTrackingMode(mode)) Retire(Worker_, retired);
}

void VideoController::WorkerFrameReady(TFrameProcessing& sender, const FrameBitmap& graphic,
                                       std::int32_t left, std::int32_t top, std::int32_t right,
                                       std::int32_t bottom) {
  std::lock_guard lock(mutex_);
  // A picture from a worker that has been replaced or dropped meanwhile is stale.
  if (closed_ || Worker_.get() != &sender) return;
  DisplaySurface& surface = *ports_.surface;
  if (surface.HasSurface()) surface.DrawBitmap(graphic);
  if (surface.HasSurface()) surface.Rectangle(left, top, right, bottom);
  if (surface.HasSurface()) surface.ReleaseDC();
  if (surface.HasSurface()) surface.Flip();
}

void VideoController::TerminateAutoMethodTimerTimer() {
  ports_.terminateAutoMethodTimer->Stop();
  WorkerList retired;
  std::lock_guard lock(mutex_);
  if (Mode_ == ModeAutoTrack) {
    PostProcessHook = MeasureForeground;
    SetModeLocked(ModeLive, retired);
  }
}

void VideoController::DXDrawMouseDown(MouseButton /*button*/, ShiftState shift, std::int32_t x,
                                      std::int32_t y, std::int32_t viewWidth,
                                      std::int32_t viewHeight) {
  WorkerList retired;
  std::lock_guard lock(mutex_);
  SetModeLocked(ModeLive, retired);
  if (shift & ssLeft) {
    Selecting_ = true;
    ScaleToFrame(x, y, viewWidth, viewHeight);
    SelLeft = SelRight = x;
    SelTop = SelBottom = y;
  } else if (shift & ssRight) {
    LogUserAction(SessionEvent::Kind::Right);
    Selecting_ = false;
    SelLeft = SelTop = SelRight = SelBottom = 0;
    Retire(Worker_, retired);
  }
}

void VideoController::DXDrawMouseMove(ShiftState /*shift*/, std::int32_t x, std::int32_t y,
                                      std::int32_t viewWidth, std::int32_t viewHeight) {
  std::lock_guard lock(mutex_);
  if (!Selecting_) return;
  ScaleToFrame(x, y, viewWidth, viewHeight);
  SelRight = x;
  SelBottom = y;
}

void VideoController::DXDrawMouseUp(MouseButton /*button*/, ShiftState /*shift*/, std::int32_t x,
                                    std::int32_t y, std::int32_t viewWidth,
                                    std::int32_t viewHeight) {
  WorkerList retired;
  std::lock_guard lock(mutex_);
  if (!Selecting_) return;
  Selecting_ = false;
  ScaleToFrame(x, y, viewWidth, viewHeight);
  SelRight = x;
  SelBottom = y;
  // The press point and the release point, as a replay presses and releases.
  LogUserAction(SessionEvent::Kind::Select, {SelLeft, SelTop, SelRight, SelBottom});
  if (SelRight < SelLeft) SwapInts(SelLeft, SelRight);
  if (SelBottom < SelTop) SwapInts(SelTop, SelBottom);
  bool taken = false;
  {
    std::lock_guard frameLock(FrameMutex);
    taken = ExtractTemplate(SelLeft, GrabHeight_ - 1 - SelTop, SelRight - SelLeft + 1,
                            SelBottom - SelTop + 1);
  }
  if (!taken) return;
  StartWorkerLocked(ModeManualTrack, {SelLeft, SelTop, SelRight, SelBottom}, retired);
}

void VideoController::DispatcherButton(bool down, std::uint8_t modeWhenDown) {
  WorkerList retired;
  std::lock_guard lock(mutex_);
  LogUserAction(modeWhenDown == ModeWatch ? SessionEvent::Kind::Watch
                                          : SessionEvent::Kind::Measure);
  if (down) {
    {
      std::lock_guard frameLock(FrameMutex);
      BackgroundPlane = IntensityPlane;
    }
    SetModeLocked(modeWhenDown, retired);
    PostProcessHook = MeasureForeground;
  } else {
    SetModeLocked(ModeLive, retired);
    PostProcessHook = nullptr;
    Centroid = TPoint{0, 0};
    ObjectRadius = 0;
  }
}

void VideoController::SnapShotBackgroundActionExecute(bool toolButton1Down) {
  DispatcherButton(toolButton1Down, ModeLive);
}

void VideoController::ToolButton2Click(bool toolButton2Down) {
  DispatcherButton(toolButton2Down, ModeWatch);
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

std::uint8_t VideoController::Mode() const {
  std::lock_guard lock(mutex_);
  return Mode_;
}

bool VideoController::Selecting() const {
  std::lock_guard lock(mutex_);
  return Selecting_;
}

SelectionRect VideoController::Selection() const {
  std::lock_guard lock(mutex_);
  return {SelLeft, SelTop, SelRight, SelBottom};
}

std::int32_t VideoController::GrabWidth() const {
  std::lock_guard lock(mutex_);
  return GrabWidth_;
}

std::int32_t VideoController::GrabHeight() const {
  std::lock_guard lock(mutex_);
  return GrabHeight_;
}

std::shared_ptr<TFrameProcessing> VideoController::Worker() const {
  std::lock_guard lock(mutex_);
  return Worker_;
}

bool VideoController::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace vantrel
