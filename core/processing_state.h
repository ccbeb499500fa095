// The process-wide frame buffer, planes and measurements that the whole pipeline works on.
//
// The buffers are allocated once for the life of the process. Values read and written from
// several threads (the worker's busy flag, the hooks and the measurements) are atomics; the
// planes themselves are guarded by FrameMutex.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/frame_geometry.h"
#include "core/mutex.h"

namespace vantrel {

// Whoever reads or writes FrameBuffer or a plane from more than one thread holds this lock for
// the whole of one frame's work, so every frame is processed, measured and copied as one piece.
// Taken after the video window's own lock, never before it.
extern Mutex FrameMutex;

extern RgbFrame FrameBuffer GUARDED_BY(FrameMutex);
extern FramePlane IntensityPlane GUARDED_BY(FrameMutex);
extern FramePlane StretchedPlane GUARDED_BY(FrameMutex);

extern FramePlane TemplatePlane GUARDED_BY(FrameMutex);
extern std::int32_t TemplateWidth GUARDED_BY(FrameMutex);
extern std::int32_t TemplateHeight GUARDED_BY(FrameMutex);

// Set by a tracking worker for the length of a pass; frames offered meanwhile are dropped.
extern std::atomic<bool> Busy;

extern std::atomic<PlaneHook> PreProcessHook;
extern std::atomic<PlaneHook> PostProcessHook;

extern FramePlane BackgroundPlane GUARDED_BY(FrameMutex);
inline constexpr std::int32_t DistanceBins = FrameWidth + FrameHeight + 1;
extern std::array<std::int16_t, DistanceBins> DistanceHistogram GUARDED_BY(FrameMutex);
extern std::atomic<FramePoint> Centroid;
extern std::atomic<std::int32_t> ObjectRadius;
extern std::atomic<double> ObjectDensity;

// Puts every buffer, plane and value back to its state at process start (all zero, no hooks,
// not busy, no template). For tests and benchmarks; no frame may be in work.
void ResetProcessingState();

}  // namespace vantrel
