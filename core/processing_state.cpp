/*
 * Defines the shared frame state once for the process, together with a reset that repeats the
 * initial values by hand, so a variable added here needs a matching line in ResetProcessingState.
 */
#include "core/processing_state.h"

#include <algorithm>

namespace vantrel {

Mutex FrameMutex;

alignas(64) RgbFrame FrameBuffer{};
alignas(64) FramePlane IntensityPlane{};
alignas(64) FramePlane StretchedPlane{};

alignas(64) FramePlane TemplatePlane{};
std::int32_t TemplateWidth = 0;
std::int32_t TemplateHeight = 0;

std::atomic<bool> Busy{false};
std::atomic<PlaneHook> PreProcessHook{nullptr};
std::atomic<PlaneHook> PostProcessHook{nullptr};

alignas(64) FramePlane BackgroundPlane{};
std::array<std::int16_t, DistanceBins> DistanceHistogram{};
std::atomic<FramePoint> Centroid{FramePoint{0, 0}};
std::atomic<std::int32_t> ObjectRadius{0};
std::atomic<double> ObjectDensity{0.0};

// X and Y are stored and loaded as one 8-byte value, so a reader never pairs the X of one update
// with the Y of another.
static_assert(std::atomic<FramePoint>::is_always_lock_free, "Centroid must be one lock-free word");

const char* GeometryName() {
// Two steps are needed because # does not expand its argument: used directly it would yield the
// macro's name, not its number.
#define VANTREL_STRINGIFY2(x) #x
#define VANTREL_STRINGIFY(x) VANTREL_STRINGIFY2(x)
  return VANTREL_STRINGIFY(VANTREL_FRAME_WIDTH) "x" VANTREL_STRINGIFY(VANTREL_FRAME_HEIGHT);
#undef VANTREL_STRINGIFY
#undef VANTREL_STRINGIFY2
}

void ResetProcessingState() {
  MutexLock lock(FrameMutex);
  FrameBuffer.fill(0);
  IntensityPlane.fill(0);
  StretchedPlane.fill(0);
  TemplatePlane.fill(0);
  TemplateWidth = 0;
  TemplateHeight = 0;
  // FrameMutex does not hold back readers of these atomics, which could see a half-finished reset.
  Busy = false;
  PreProcessHook = nullptr;
  PostProcessHook = nullptr;
  BackgroundPlane.fill(0);
  DistanceHistogram.fill(0);
  Centroid = FramePoint{0, 0};
  ObjectRadius = 0;
  ObjectDensity = 0.0;
}

}  // namespace vantrel
