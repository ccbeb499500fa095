// The frame core: one FrameState and the lock that lets one piece of work at a time at it.
//
// Whoever shows or replays video owns one core (the video window's controller does); it lends it
// to the tracking workers it starts, which must not outlive it. The operations below each hold
// the core's lock for their own length and are callable from any thread. The tracking worker,
// which interleaves its own steps with the frame's, holds the core through a Hold for one pass;
// tests and benchmarks use a Hold to set up or look at the state.
//
// The core calls nothing outside itself while it is held, except a worker's pass points: a caller
// may hold its own lock while it calls the core, never the other way round.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/frame_geometry.h"
#include "core/frame_state.h"
#include "core/mutex.h"

namespace vantrel {

// The last measurement of the foreground as one object.
struct ObjectMeasurement {
  FramePoint centroid{0, 0};
  std::int32_t radius = 0;
  double density = 0.0;
};

class FrameCore {
 public:
  // Every buffer zero, not measuring, no template, no measurement, no pass in work.
  FrameCore();
  ~FrameCore();

  FrameCore(const FrameCore&) = delete;
  FrameCore& operator=(const FrameCore&) = delete;

  // Holds the core for its scope and gives its state meanwhile.
  class SCOPED_CAPABILITY Hold {
   public:
    explicit Hold(FrameCore& core) ACQUIRE(core.mutex_);
    ~Hold() RELEASE();

    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    FrameState& operator*() const { return state_; }
    FrameState* operator->() const { return &state_; }

    // A tracking pass begins on the frame: false, changing nothing, while another is in work.
    bool BeginPass();

   private:
    FrameCore& core_;
    FrameState& state_;
  };

  // One live frame (FrameBytes bytes at `source`) through the whole cycle, its grey picture
  // written to `dest` (RunFrameCycle).
  void HandleLiveFrame(const std::uint8_t* source, std::uint8_t* dest) EXCLUDES(mutex_);

  // Takes the template of a rectangle with left column x and top row `top` from the last frame's
  // intensity plane: the block of width x height from row TemplateTopOf(top) down. False,
  // changing nothing, when it does not fit.
  bool TakeTemplate(std::int32_t x, std::int32_t top, std::int32_t width, std::int32_t height)
      EXCLUDES(mutex_);

  // The last frame becomes the background and every frame from now on is measured against it.
  void TakeBackground() EXCLUDES(mutex_);
  // Every frame from now on is measured, against the background as it stands.
  void StartMeasuring() EXCLUDES(mutex_);
  // No frame is measured any more; the last measurement stays.
  void PauseMeasuring() EXCLUDES(mutex_);
  // No frame is measured any more and the last object is forgotten (StopMeasuring).
  void StopMeasuring() EXCLUDES(mutex_);

  // The last measurement; never waits for a frame in work.
  ObjectMeasurement Measurement() const;

  // Whether a tracking pass is in work (between Hold::BeginPass and EndPass).
  bool PassInWork() const { return passInWork_.load(); }
  // The tracking pass is over; the core need not be held.
  void EndPass() { passInWork_ = false; }

 private:
  // Guards the frame state: its planes, template, background and whether it measures (the
  // measurement's values are atomics, read without it).
  mutable Mutex mutex_;
  const std::unique_ptr<FrameState> state_ PT_GUARDED_BY(mutex_);
  // The measurement's values in the state: atomics, read without the lock.
  const std::atomic<FramePoint>& centroid_;
  const std::atomic<std::int32_t>& radius_;
  const std::atomic<double>& density_;
  std::atomic<bool> passInWork_{false};
};

}  // namespace vantrel
