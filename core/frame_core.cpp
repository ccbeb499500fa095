/*
 * Serialises the work on one FrameState: operations that touch its planes or flags hold the mutex
 * throughout and leave the computing to the pipeline, search and measurement functions. Live and
 * tracked frames both leave their planes in the state, where a later template or background finds
 * them.
 */
#include "core/frame_core.h"

#include "core/foreground_measure.h"
#include "core/foreground_pass.h"
#include "core/frame_cycle.h"
#include "core/template_search.h"

namespace vantrel {

// state_ is declared first, so it exists when the references bind to its atomics; being const, it
// never points elsewhere.
FrameCore::FrameCore()
    : state_(std::make_unique<FrameState>()),
      centroid_(state_->Centroid),
      radius_(state_->ObjectRadius),
      density_(state_->ObjectDensity) {}

FrameCore::~FrameCore() = default;

// The analysis checks the callers; these two only implement the capability.
FrameCore::Hold::Hold(FrameCore& core) NO_THREAD_SAFETY_ANALYSIS : core_(core),
                                                                   state_(*core.state_) {
  core_.mutex_.lock();
}

FrameCore::Hold::~Hold() NO_THREAD_SAFETY_ANALYSIS { core_.mutex_.unlock(); }

void FrameCore::HandleLiveFrame(const std::uint8_t* source, std::uint8_t* dest) {
  MutexLock lock(mutex_);
  RunFrameCycle(*state_, source, dest);
}

bool FrameCore::TakeTemplate(std::int32_t x, std::int32_t top, std::int32_t width,
                             std::int32_t height) {
  MutexLock lock(mutex_);
  return ExtractTemplate(*state_, x, TemplateTopOf(top), width, height);
}

void FrameCore::CopyTemplate(FrameState& into) const {
  MutexLock lock(mutex_);
  into.TemplatePlane = state_->TemplatePlane;
  into.TemplateWidth = state_->TemplateWidth;
  into.TemplateHeight = state_->TemplateHeight;
}

bool FrameCore::TakeTrackedFrame(const FramePlane& stretched, const std::atomic<bool>& stopped) {
  MutexLock lock(mutex_);
  // Tested before the lock, the flag could be set during the wait, and a late frame would still
  // replace the planes.
  if (stopped.load()) return false;
  state_->IntensityPlane = stretched;
  state_->StretchedPlane = stretched;
  if (state_->MeasuringForeground) {
    // As in the live cycle: both planes hold the same values, the measurement reads one.
    EndForegroundMeasurement(*state_,
                             PassForegroundRows(*state_, state_->StretchedPlane, 0, FrameHeight));
  }
  return true;
}

void FrameCore::TakeBackground() {
  MutexLock lock(mutex_);
  // A copy, because each measurement moves BackgroundPlane halfway towards the new frame: 100
  // against 180 becomes 140.
  state_->BackgroundPlane = state_->IntensityPlane;
  state_->MeasuringForeground = true;
}

void FrameCore::StartMeasuring() {
  MutexLock lock(mutex_);
  state_->MeasuringForeground = true;
}

void FrameCore::PauseMeasuring() {
  MutexLock lock(mutex_);
  state_->MeasuringForeground = false;
}

void FrameCore::StopMeasuring() {
  MutexLock lock(mutex_);
  // Qualified, as the plain name would find this member, which takes no argument.
  vantrel::StopMeasuring(*state_);
}

ObjectMeasurement FrameCore::Measurement() const {
  // Three separate loads, not one snapshot while a frame is being measured.
  return {centroid_.load(), radius_.load(), density_.load()};
}

const char* GeometryName() {
// Two levels, so that the argument is expanded before # quotes it: 320, not VANTREL_FRAME_WIDTH.
#define VANTREL_STRINGIFY2(x) #x
#define VANTREL_STRINGIFY(x) VANTREL_STRINGIFY2(x)
  return VANTREL_STRINGIFY(VANTREL_FRAME_WIDTH) "x" VANTREL_STRINGIFY(VANTREL_FRAME_HEIGHT);
#undef VANTREL_STRINGIFY
#undef VANTREL_STRINGIFY2
}

}  // namespace vantrel
