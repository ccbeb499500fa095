#include "core/tracking_worker.h"

#include <utility>

#include "core/intensity_pipeline.h"
#include "core/template_search.h"

namespace vantrel {

TrackingWorker::TrackingWorker(FrameCore& core, std::int32_t left, std::int32_t top,
                               std::int32_t right, std::int32_t bottom,
                               PostToMainThread postToMainThread, PassPointHook passPointHook)
    : core_(core),
      state_(std::make_unique<FrameState>()),
      Left(left),
      Top(top),
      Right(right),
      Bottom(bottom),
      ResultBitmap(std::make_unique<FrameBitmap>()),
      postToMainThread_(std::move(postToMainThread)),
      passPointHook_(std::move(passPointHook)),
      thread_([this] { ThreadFunction(); }) {
  core_.CopyTemplate(*state_);
}

TrackingWorker::~TrackingWorker() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
}

bool TrackingWorker::PushFrame(const std::uint8_t* buffer) {
  MutexLock lock(mutex_);
  // A frame that waits for its pass is never overwritten: it may already be the one the worker
  // committed to. While a pass is in work the buffer is the pass's.
  if (passInWork_ || framePending_ || StopRequested()) return false;
  // The worker thread waits for this lock before it looks at the buffer.
  StoreFrame(*state_, buffer);
  framePending_ = true;
  changed_.notify_all();
  return true;
}

bool TrackingWorker::PassInWork() const {
  MutexLock lock(mutex_);
  return passInWork_;
}

void TrackingWorker::RequestStop() {
  stopRequested_ = true;
  {
    MutexLock lock(mutex_);
    changed_.notify_all();
  }
  delivery_.Cancel();
}

void TrackingWorker::SetFrameReadyHandler(FrameReadyHandler handler) {
  MutexLock lock(mutex_);
  frameReady_ = std::move(handler);
}

void TrackingWorker::WaitUntilIdle() {
  MutexLock lock(mutex_);
  while (!ended_.load() && (framePending_ || passInWork_)) lock.Wait(changed_);
}

void TrackingWorker::WaitUntilEnded() {
  MutexLock lock(mutex_);
  while (!ended_.load()) lock.Wait(changed_);
}

// Takes the stored frame for a pass: false when a stop came first. `deliver`: whether there is a
// handler to deliver to (without one the frame is consumed unprocessed).
bool TrackingWorker::WaitForFrame(bool& deliver) {
  MutexLock lock(mutex_);
  while (!framePending_ && !StopRequested()) lock.Wait(changed_);
  if (StopRequested()) return false;
  framePending_ = false;
  passInWork_ = true;
  deliver = static_cast<bool>(frameReady_);
  return true;
}

void TrackingWorker::At(PassPoint point) const {
  if (passPointHook_) passPointHook_(point);
}

void TrackingWorker::ThreadFunction() {
  // Nothing happens before the first frame.
  bool deliver = false;
  while (WaitForFrame(deliver)) {
    At(PassPoint::WokenUp);
    if (deliver && !StopRequested() && ProcessFrame(*state_)) {
      At(PassPoint::BeforeDelivery);
      if (!StopRequested()) delivery_.Run(postToMainThread_, [this] { DeliverFrame(); });
    }
    MutexLock lock(mutex_);
    passInWork_ = false;
    changed_.notify_all();
  }
  MutexLock lock(mutex_);
  ended_ = true;
  passInWork_ = false;
  changed_.notify_all();
}

// A pass on the worker's own state, up to the picture in ResultBitmap; false when a stop cut it
// short.
bool TrackingWorker::ProcessFrame(FrameState& state) {
  At(PassPoint::BeforePrepareFrame);
  if (StopRequested()) return false;
  PrepareFrame(state);

  At(PassPoint::BeforeFindTemplate);
  if (StopRequested()) return false;
  std::int32_t outX = 0;
  std::int32_t outTop = 0;
  // The first pass searches with the run's first template: it is the loss reference.
  if (!loss_.HasReference()) loss_.TakeReference(state);
  SearchSpread spread;
  Score = FindTemplate(state, Left, SearchCentreTopOf(Top), SearchRadius, outX, outTop, &spread);
  Lost = loss_.Judge(state, Score, outX, outTop, spread, Right - Left + 1, Bottom - Top + 1).lost;
  const std::int32_t dx = outX - Left;
  const std::int32_t dy = RectangleTopOf(outTop) - Top;
  Left += dx;
  Right += dx;
  Top += dy;
  Bottom += dy;

  At(PassPoint::BeforeExtractTemplate);
  if (StopRequested()) return false;
  // A block that no longer fits keeps the previous template; the rectangle has moved anyway.
  ExtractTemplate(state, Left, TemplateTopOf(Top), Right - Left + 1, Bottom - Top + 1);

  At(PassPoint::BeforeFinishFrame);
  if (StopRequested()) return false;
  // The core measures the frame (when it measures); the worker's own state never does.
  if (!core_.TakeTrackedFrame(state.StretchedPlane, stopRequested_)) return false;
  FinishFrame(state);

  At(PassPoint::BeforeLoadFrame);
  if (StopRequested()) return false;
  LoadFrame(state, ResultBitmap->Pixels());
  return true;
}

void TrackingWorker::DeliverFrame() {
  FrameReadyHandler handler;
  {
    MutexLock lock(mutex_);
    handler = frameReady_;
  }
  if (!handler) return;
  try {
    handler(*this, *ResultBitmap, Left, Top, Right, Bottom, Score, Lost);
  } catch (...) {
    // A failing listener must not end the tracking.
  }
}

}  // namespace vantrel
