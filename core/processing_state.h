// The process-wide frame buffer, planes and measurements that the whole pipeline works on.
//
// The buffers are allocated once for the life of the process. Values read and written from
// several threads (the worker's busy flag, the hooks and the measurements) are atomics; the
// planes themselves are guarded by FrameMutex (see below).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/frame_geometry.h"

namespace vantrel {

extern TRgbFrame FrameBuffer;
extern TPlane IntensityPlane;
extern TPlane StretchedPlane;

extern TPlane TemplatePlane;
extern std::int32_t TemplateWidth;
extern std::int32_t TemplateHeight;

// Set by a tracking worker for the length of a pass; frames offered meanwhile are dropped.
extern std::atomic<bool> Busy;

extern std::atomic<TPlaneHook> PreProcessHook;
extern std::atomic<TPlaneHook> PostProcessHook;

extern TPlane BackgroundPlane;
inline constexpr std::int32_t DistanceBins = FrameWidth + FrameHeight + 1;
extern std::array<std::int16_t, DistanceBins> DistanceHistogram;
extern std::atomic<TPoint> Centroid;
extern std::atomic<std::int32_t> ObjectRadius;
extern std::atomic<double> ObjectDensity;

// Whoever reads or writes FrameBuffer or a plane from more than one thread holds this lock for
// the whole of one frame's work, so every frame is processed, measured and copied as one piece.
extern std::mutex FrameMutex;

// Puts every buffer, plane and value back to its state at process start (all zero, no hooks,
// not busy, no template). For tests and benchmarks; no frame may be in work.
void ResetProcessingState();

}  // namespace vantrel
