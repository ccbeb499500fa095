// The tracking worker: a thread that follows one rectangle through the frames handed to it.
//
// Ownership: whoever creates a worker owns it (a std::shared_ptr, so that a picture delivery
// in flight can never outlive it). Destroying the worker stops it, releases a pending delivery
// and joins its thread, so no worker thread outlives its object and none the program.
// A worker must not be destroyed from inside its own OnFrameReady handler.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/frame_bitmap.h"
#include "core/main_thread_call.h"
#include "core/template_search.h"
#include "core/track_loss.h"

namespace vantrel {

inline constexpr std::int32_t SearchRadius = 10;

class TFrameProcessing;

// Delivery of a finished frame: the worker, its picture, the rectangle after the move, the
// search's score (FindTemplate's result) and whether the track is judged lost (TrackLoss).
using TFrameReadyEvent = std::function<void(TFrameProcessing& sender, const FrameBitmap& graphic,
                                            std::int32_t left, std::int32_t top, std::int32_t right,
                                            std::int32_t bottom, std::int32_t score, bool lost)>;

class TFrameProcessing {
 public:
  // The rectangle is inclusive, in picture coordinates (row 0 at the top). `postToMainThread`
  // queues the delivery for the main thread; the worker waits for it to run.
  TFrameProcessing(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                   PostToMainThread postToMainThread);
  ~TFrameProcessing();

  TFrameProcessing(const TFrameProcessing&) = delete;
  TFrameProcessing& operator=(const TFrameProcessing&) = delete;

  // Capture thread: stores the frame and wakes the worker, or drops the frame while a pass is
  // in work. True when the frame was taken.
  bool PushFrame(const std::uint8_t* buffer);

  // Any thread: the worker skips what is left of its pass (and its delivery) and ends.
  void RequestStop();
  bool StopRequested() const { return stopRequested_.load(); }

  // True once the thread function has returned.
  bool Ended() const { return ended_.load(); }

  void SetOnFrameReady(TFrameReadyEvent handler);
  // Before the first frame is pushed: the threshold of the loss judgement.
  void SetLossThreshold(double threshold) { lossThreshold_ = threshold; }

  // Blocks until the worker has no wake-up pending and is not in a pass (or has ended).
  void WaitUntilIdle();
  // Blocks until the thread function has returned (after RequestStop).
  void WaitUntilEnded();

  // Main thread, through the synchronous call: hands the picture to OnFrameReady.
  void DoFrameReady();

 private:
  void ThreadFunction();
  bool WaitForWakeUp();
  void Pass();

  // The rectangle; written only by the worker thread once it runs.
  std::int32_t Left;
  std::int32_t Top;
  std::int32_t Right;
  std::int32_t Bottom;
  std::unique_ptr<FrameBitmap> ResultDIB;
  // The last pass's verdict; written only by the worker thread, read in its delivery.
  std::int32_t Score = NoMatchScore;
  bool Lost = false;
  TrackLoss loss_;
  std::atomic<double> lossThreshold_{DefaultLossThreshold};

  mutable std::mutex mutex_;  // guards the fields below
  std::condition_variable changed_;
  TFrameReadyEvent OnFrameReady;
  bool wakePending_ = false;
  bool inPass_ = false;

  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> ended_{false};
  PostToMainThread postToMainThread_;
  CancellableMainThreadCall delivery_;
  std::thread thread_;  // last: starts after every other member exists
};

}  // namespace vantrel
