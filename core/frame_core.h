// The frame core: the live frames' FrameState (the last frame's planes, the template taken from
// it, the background and the measurement) and the lock that lets one piece of work at a time at it.
//
// Whoever shows or replays video owns one core (the video window's controller does); it lends it
// to the tracking workers it starts, which must not outlive it. A worker copies the template once
// when it starts and works on planes of its own; it comes back to the core only to hand it the
// frame it tracked (TakeTrackedFrame). The operations below each hold the core's lock for their
// own length and are callable from any thread; tests and benchmarks use a Hold to set up or look
// at the state.
//
// The core calls nothing outside itself while it is held: a caller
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
  // Every buffer zero, not measuring, no template, no measurement.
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

  // Copies the template (its plane and size) into `into`, a tracking worker's own state.
  void CopyTemplate(FrameState& into) const EXCLUDES(mutex_);

  // A tracking pass's frame, its stretched intensity `stretched`, becomes the last frame: a
  // later template or background is taken from it, and it is measured while the core measures,
  // as a live frame is. Refused (false) once `stopped` is set, tested while the core is held: a
  // worker stopped before a template or background is taken leaves nothing in the core after it.
  bool TakeTrackedFrame(const FramePlane& stretched, const std::atomic<bool>& stopped)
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

 private:
  // Guards the frame state: its planes, template, background and whether it measures (the
  // measurement's values are atomics, read without it).
  mutable Mutex mutex_;
  const std::unique_ptr<FrameState> state_ PT_GUARDED_BY(mutex_);
  // The measurement's values in the state: atomics, read without the lock.
  const std::atomic<FramePoint>& centroid_;
  const std::atomic<std::int32_t>& radius_;
  const std::atomic<double>& density_;
};

}  // namespace vantrel
