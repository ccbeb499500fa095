// The tracking worker: a thread that follows one rectangle through the frames handed to it.
//
// Ownership: whoever creates a worker owns it (a std::shared_ptr, so that a picture delivery
// in flight can never outlive it) and lends it the frame core it reports to, which must outlive
// it. The worker owns its data: its planes and template (a copy of the core's template when it
// starts) and its loss reference; several workers run side by side without sharing any of it.
// Each pass hands its frame to the core (FrameCore::TakeTrackedFrame), which measures it.
// Destroying the worker stops it, releases a pending delivery and joins its thread, so no
// worker thread outlives its object and none the program.
// A worker must not be destroyed from inside its own frameReady_ handler.
//
// The hand-over has one slot, the worker's own frame buffer: PushFrame stores a frame there only
// while none is waiting and no pass is in work (from the wake-up to the end of the delivery), so
// one stored frame gives one pass and a frame offered meanwhile is dropped, never queued.
// PushFrame never waits for a pass. The core is held only inside TakeTrackedFrame, never while
// the worker's own lock is.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "core/frame_bitmap.h"
#include "core/frame_core.h"
#include "core/main_thread_call.h"
#include "core/mutex.h"
#include "core/search_radius.h"
#include "core/template_search.h"
#include "core/track_loss.h"

namespace vantrel {

class TrackingWorker;

// Delivery of a finished frame: the worker, its picture, the rectangle after the move, the
// search's score (FindTemplate's result) and whether the track is judged lost (TrackLoss).
using FrameReadyHandler = std::function<void(
    TrackingWorker& sender, const FrameBitmap& graphic, std::int32_t left, std::int32_t top,
    std::int32_t right, std::int32_t bottom, std::int32_t score, bool lost)>;

// The points of a worker's life at which a test may hold it, in the order they are reached.
// WokenUp follows the wake-up; the Before... points precede the stop test of that step.
enum class PassPoint {
  WokenUp,
  BeforePrepareFrame,
  BeforeFindTemplate,
  BeforeExtractTemplate,
  BeforeFinishFrame,
  BeforeLoadFrame,
  BeforeDelivery,
};

// Called on the worker thread at each PassPoint; for tests, empty in the program.
using PassPointHook = std::function<void(PassPoint point)>;

class TrackingWorker {
 public:
  // The rectangle is inclusive, in picture coordinates (row 0 at the top). `postToMainThread`
  // queues the delivery for the main thread; the worker waits for it to run.
  TrackingWorker(FrameCore& core, std::int32_t left, std::int32_t top, std::int32_t right,
                 std::int32_t bottom, PostToMainThread postToMainThread,
                 PassPointHook passPointHook = {});
  ~TrackingWorker();

  TrackingWorker(const TrackingWorker&) = delete;
  TrackingWorker& operator=(const TrackingWorker&) = delete;

  // Capture thread: stores the frame and wakes the worker, or drops the frame while one is
  // waiting for its pass or a pass is in work. True when the frame was taken.
  bool PushFrame(const std::uint8_t* buffer) EXCLUDES(mutex_);

  // Whether a pass is in work: from the wake-up for a frame to the end of its delivery.
  bool PassInWork() const EXCLUDES(mutex_);

  // Any thread: the worker skips what is left of its pass (and its delivery) and ends.
  void RequestStop() EXCLUDES(mutex_);
  bool StopRequested() const { return stopRequested_.load(); }

  // True once the thread function has returned.
  bool Ended() const { return ended_.load(); }

  void SetFrameReadyHandler(FrameReadyHandler handler) EXCLUDES(mutex_);
  // Before the first frame is pushed (which orders it before every pass): the threshold of
  // the loss judgement.
  void SetLossThreshold(double threshold) { loss_.SetThreshold(threshold); }
  double LossThreshold() const { return loss_.Threshold(); }

  // Blocks until the worker has no frame waiting and is not in a pass (or has ended).
  void WaitUntilIdle() EXCLUDES(mutex_);
  // Blocks until the thread function has returned (after RequestStop).
  void WaitUntilEnded() EXCLUDES(mutex_);

  // Main thread, through the synchronous call: hands the picture to frameReady_.
  void DeliverFrame() EXCLUDES(mutex_);

 protected:
  // The worker's own planes and template, for a test to look at while the worker is idle or
  // ended (WaitUntilIdle, WaitUntilEnded).
  const FrameState& OwnState() const { return *state_; }

 private:
  void ThreadFunction() EXCLUDES(mutex_);
  bool WaitForFrame(bool& deliver) EXCLUDES(mutex_);
  bool ProcessFrame(FrameState& state);
  void At(PassPoint point) const;

  FrameCore& core_;
  // The worker's planes and template. Written by PushFrame (the frame buffer) while no frame waits
  // and no pass is in work, otherwise only by the worker thread in its pass.
  const std::unique_ptr<FrameState> state_;
  // The rectangle; written only by the worker thread once it runs, read by DeliverFrame while
  // the worker waits for it.
  std::int32_t Left;
  std::int32_t Top;
  std::int32_t Right;
  std::int32_t Bottom;
  std::unique_ptr<FrameBitmap> ResultBitmap;
  // The last pass's verdict; written only by the worker thread, read in its delivery.
  std::int32_t Score = NoMatchScore;
  bool Lost = false;
  TrackLoss loss_;

  // Guards the hand-over: the delivery handler, the waiting frame and the pass in work.
  mutable Mutex mutex_;
  std::condition_variable changed_;
  FrameReadyHandler frameReady_ GUARDED_BY(mutex_);
  bool framePending_ GUARDED_BY(mutex_) = false;  // stored, the worker not yet woken for it
  bool passInWork_ GUARDED_BY(mutex_) = false;    // woken up and not yet back to waiting

  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> ended_{false};
  const PostToMainThread postToMainThread_;
  const PassPointHook passPointHook_;
  CancellableMainThreadCall delivery_;
  std::thread thread_;  // last: starts after every other member exists
};

}  // namespace vantrel
