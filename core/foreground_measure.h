// Background subtraction and the measurement of the foreground as one object.
#pragma once

#include <cstdint>

#include "core/frame_geometry.h"
#include "core/frame_state.h"

namespace vantrel {

inline constexpr std::int32_t ForegroundThreshold = 74;
inline constexpr double RadiusPercent = 40.0;

// Measures the foreground of `plane` against the state's
// BackgroundPlane into its Centroid, ObjectRadius, ObjectDensity and DistanceHistogram, moves the
// background halfway towards StretchedPlane, and leaves `plane` equal to StretchedPlane.
void MeasureForeground(FrameState& state, FramePlane& plane);

// Ends the measuring (MeasuringForeground false) and forgets the last object (Centroid (0, 0),
// ObjectRadius 0).
void StopMeasuring(FrameState& state);

// dest[i] = (a[i] + b[i]) >> 1; dest may be a or b.
void AveragePlanes(const FramePlane& a, const FramePlane& b, FramePlane& dest);

// Counts the non-zero elements of `plane` by Manhattan distance from Centroid into
// DistanceHistogram.
void BuildDistanceHistogram(FrameState& state, const FramePlane& plane);

// Smallest distance within which `percent` per cent of `count` pixels lie, scanning bins
// 0..FrameWidth of DistanceHistogram; 1 when count is 0 or the target is never reached.
std::int32_t PercentileRadius(const FrameState& state, std::int32_t count, double percent);

}  // namespace vantrel
