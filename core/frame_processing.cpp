#include "core/frame_processing.h"

#include <utility>

#include "core/intensity_pipeline.h"
#include "core/processing_state.h"
#include "core/template_search.h"

namespace vantrel {

TFrameProcessing::TFrameProcessing(std::int32_t left, std::int32_t top, std::int32_t right,
                                   std::int32_t bottom, PostToMainThread postToMainThread)
    : Left(left),
      Top(top),
      Right(right),
      Bottom(bottom),
      ResultDIB(std::make_unique<FrameBitmap>()),
      postToMainThread_(std::move(postToMainThread)),
      thread_([this] { ThreadFunction(); }) {}

TFrameProcessing::~TFrameProcessing() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
}

bool TFrameProcessing::PushFrame(const std::uint8_t* buffer) {
  if (Busy.load()) return false;
  {
    // Busy is tested again under the frame lock, which the worker holds when it sets Busy:
    // a frame is never stored while a pass reads FrameBuffer.
    std::lock_guard frameLock(FrameMutex);
    if (Busy.load()) return false;
    StoreFrame(buffer);
  }
  std::lock_guard lock(mutex_);
  wakePending_ = true;
  changed_.notify_all();
  return true;
}

void TFrameProcessing::RequestStop() {
  stopRequested_ = true;
  {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  delivery_.Cancel();
}

void TFrameProcessing::SetOnFrameReady(TFrameReadyEvent handler) {
  std::lock_guard lock(mutex_);
  OnFrameReady = std::move(handler);
}

void TFrameProcessing::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ended_.load() || (!wakePending_ && !inPass_); });
}

void TFrameProcessing::WaitUntilEnded() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ended_.load(); });
}

bool TFrameProcessing::WaitForWakeUp() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return wakePending_ || stopRequested_.load(); });
  if (stopRequested_.load()) return false;
  wakePending_ = false;
  inPass_ = true;
  return true;
}

void TFrameProcessing::ThreadFunction() {
  // Created suspended: nothing happens before the first wake-up.
  while (WaitForWakeUp()) {
    Pass();
    std::lock_guard lock(mutex_);
    inPass_ = false;
    changed_.notify_all();
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
  inPass_ = false;
  changed_.notify_all();
}

void TFrameProcessing::Pass() {
  std::unique_lock frameLock(FrameMutex);
  if (Busy.load()) return;  // another worker's pass holds the frame
  Busy = true;
  bool deliver = false;
  {
    std::unique_lock lock(mutex_);
    deliver = static_cast<bool>(OnFrameReady);
  }
  if (deliver) {
    if (!StopRequested()) PrepareFrame();
    if (!StopRequested()) {
      std::int32_t outX = 0;
      std::int32_t outRow = 0;
      // The first pass searches with the run's first template: it is the loss reference.
      if (!loss_.HasReference()) loss_.TakeReference();
      loss_.SetThreshold(lossThreshold_.load());
      SearchSpread spread;
      Score = FindTemplate(Left, FrameHeight - Top, SearchRadius, outX, outRow, &spread);
      Lost = loss_.Judge(Score, outX, outRow, spread).lost;
      const std::int32_t dx = outX - Left;
      const std::int32_t dy = FrameHeight - Top - outRow - 2;
      Left += dx;
      Right += dx;
      Top += dy;
      Bottom += dy;
    }
    if (!StopRequested()) {
      // A block that no longer fits keeps the previous template; the rectangle has moved anyway.
      ExtractTemplate(Left, FrameHeight - 1 - Top, Right - Left + 1, Bottom - Top + 1);
    }
    if (!StopRequested()) FinishFrame();
    if (!StopRequested()) LoadFrame(ResultDIB->Bits());
    frameLock.unlock();  // the main thread may need the frame lock while it draws
    if (!StopRequested()) delivery_.Run(postToMainThread_, [this] { DoFrameReady(); });
  }
  if (frameLock.owns_lock()) frameLock.unlock();
  Busy = false;
}

void TFrameProcessing::DoFrameReady() {
  TFrameReadyEvent handler;
  {
    std::lock_guard lock(mutex_);
    handler = OnFrameReady;
  }
  if (!handler) return;
  try {
    handler(*this, *ResultDIB, Left, Top, Right, Bottom, Score, Lost);
  } catch (...) {
    // A failing listener must not end the tracking.
  }
}

}  // namespace vantrel
