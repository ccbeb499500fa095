#include "core/tracking_worker.h"

#include <utility>

#include "core/intensity_pipeline.h"
#include "core/template_search.h"

namespace vantrel {

TrackingWorker::TrackingWorker(FrameCore& core, std::int32_t left, std::int32_t top,
                               std::int32_t right, std::int32_t bottom,
                               PostToMainThread postToMainThread, PassPointHook passPointHook)
    : core_(core),
      Left(left),
      Top(top),
      Right(right),
      Bottom(bottom),
      ResultBitmap(std::make_unique<FrameBitmap>()),
      postToMainThread_(std::move(postToMainThread)),
      passPointHook_(std::move(passPointHook)),
      thread_([this] { ThreadFunction(); }) {}

TrackingWorker::~TrackingWorker() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
}

bool TrackingWorker::PushFrame(const std::uint8_t* buffer) {
  {
    // A frame that waits for its pass is never overwritten: it may already be the one the
    // worker committed to. And while a pass is in work the core is not even held.
    MutexLock lock(mutex_);
    if (core_.PassInWork() || framePending_ || StopRequested()) return false;
  }
  // Held here only briefly by others (the main thread's snapshot or selection): no pass of
  // this worker can hold it now, since none has a frame to work on.
  FrameCore::Hold frame(core_);
  // Another worker's pass may have begun while this one waited for the core.
  if (core_.PassInWork()) return false;
  StoreFrame(*frame, buffer);
  MutexLock lock(mutex_);
  framePending_ = true;
  changed_.notify_all();
  return true;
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
  while (!ended_.load() && (framePending_ || inPass_)) lock.Wait(changed_);
}

void TrackingWorker::WaitUntilEnded() {
  MutexLock lock(mutex_);
  while (!ended_.load()) lock.Wait(changed_);
}

bool TrackingWorker::WaitForFrame() {
  MutexLock lock(mutex_);
  while (!framePending_ && !StopRequested()) lock.Wait(changed_);
  if (StopRequested()) return false;
  inPass_ = true;
  return true;
}

void TrackingWorker::At(PassPoint point) const {
  if (passPointHook_) passPointHook_(point);
}

void TrackingWorker::ThreadFunction() {
  // Created suspended: nothing happens before the first frame.
  while (WaitForFrame()) {
    At(PassPoint::WokenUp);
    Pass();
    MutexLock lock(mutex_);
    inPass_ = false;
    changed_.notify_all();
  }
  MutexLock lock(mutex_);
  ended_ = true;
  inPass_ = false;
  changed_.notify_all();
}

// Takes the stored frame for this pass and begins the pass on the core, in one step while the
// core and the worker's lock are held, so that PushFrame sees either the frame still waiting or
// the pass in work. False when there is no pass: another worker's pass holds the frame, or a
// stop came while this one waited for it.
bool TrackingWorker::TakeFrame(FrameCore::Hold& frame, bool& deliver) {
  MutexLock lock(mutex_);
  const bool taken = framePending_;
  framePending_ = false;
  if (!taken || StopRequested() || !frame.BeginPass()) return false;
  deliver = static_cast<bool>(frameReady_);
  return true;
}

void TrackingWorker::Pass() {
  bool deliver = false;
  {
    FrameCore::Hold frame(core_);
    if (!TakeFrame(frame, deliver)) return;
    if (deliver) deliver = ProcessFrame(*frame);
  }
  // The core is free again: the main thread may need it while it draws.
  if (deliver) {
    At(PassPoint::BeforeDelivery);
    if (!StopRequested()) delivery_.Run(postToMainThread_, [this] { DeliverFrame(); });
  }
  core_.EndPass();
}

// Steps 1 to 5 of a pass; false when a stop cut it short.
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
