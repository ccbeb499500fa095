// The tracking worker: a thread that follows one rectangle through the frames handed to it.
//
// Ownership: whoever creates a worker owns it (a std::shared_ptr, so that a picture delivery
// in flight can never outlive it) and lends it the frame core it works on, which must outlive
// it. Destroying the worker stops it, releases a pending delivery and joins its thread, so no
// worker thread outlives its object and none the program.
// A worker must not be destroyed from inside its own frameReady_ handler.
//
// The hand-over: PushFrame stores a frame in the core only while the worker has none waiting and
// no pass of any worker on that core is in work; the pass takes the stored frame while it holds
// the core, so one stored frame gives at most one pass and a frame offered meanwhile is dropped.
// PushFrame never waits for a pass. The worker's own lock is taken while the core is held, never
// the other way round.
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
// WokenUp lies between the wake-up and the hold on the core; the Before... points precede the stop
// test of that step.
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

 private:
  void ThreadFunction() EXCLUDES(mutex_);
  bool WaitForFrame() EXCLUDES(mutex_);
  void Pass() EXCLUDES(mutex_);
  bool TakeFrame(FrameCore::Hold& frame, bool& deliver) EXCLUDES(mutex_);
  bool ProcessFrame(FrameState& state);
  void At(PassPoint point) const;

  FrameCore& core_;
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
  bool framePending_ GUARDED_BY(mutex_) = false;  // stored in the core, not yet taken
  bool inPass_ GUARDED_BY(mutex_) = false;        // woken up and not yet back to waiting

  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> ended_{false};
  const PostToMainThread postToMainThread_;
  const PassPointHook passPointHook_;
  CancellableMainThreadCall delivery_;
  std::thread thread_;  // last: starts after every other member exists
};

}  // namespace vantrel
