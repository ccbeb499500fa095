// The foreground measurement in two steps, for a caller that passes over the planes in bands of
// rows and does other work on each band while it is at hand. Private to core/.
//
//   kernels::ForegroundTotals sums;
//   for (each band of rows) sums += PassForegroundRows(state, state.IntensityPlane, firstRow,
//   rows); EndForegroundMeasurement(state, sums);
//
// measures exactly as MeasureForeground(state, state.IntensityPlane) once every row has been
// passed once.
#pragma once

#include <cstdint>

#include "core/frame_geometry.h"
#include "core/frame_state.h"
#include "core/pixel_kernels.h"

namespace vantrel {

// The pass of MeasureForeground over rows firstRow..firstRow + rows - 1 of `plane`, one of
// the planes of `state`: those
// rows' sums, marks, background move and reset to StretchedPlane. `plane` is not
// BackgroundPlane. It may be StretchedPlane when the plane to measure holds the same values
// (IntensityPlane just after the stretch): the measurement is the same,
// and one plane is read instead of two.
kernels::ForegroundTotals PassForegroundRows(FrameState& state, FramePlane& plane,
                                             std::int32_t firstRow, std::int32_t rows);

// The rest, from the sums of every row: Centroid, DistanceHistogram, ObjectRadius and
// ObjectDensity.
void EndForegroundMeasurement(FrameState& state, const kernels::ForegroundTotals& sums);

}  // namespace vantrel
