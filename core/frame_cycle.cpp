#include "core/frame_cycle.h"

#include "core/foreground_measure.h"
#include "core/foreground_pass.h"
#include "core/intensity_pipeline.h"
#include "core/pixel_kernels.h"

namespace vantrel {

void RunFrameCycle(FrameState& state, const std::uint8_t* source, std::uint8_t* dest) {
  // The captured frame would sit in FrameBuffer only until it is read here, unseen by anyone
  // (the lock is held and the measurement does not look at it), and then be overwritten by the
  // grey picture: it is read where it is instead.
  StretchedIntensity(state, source);
  if (state.MeasuringForeground) {
    // IntensityPlane holds the same values as StretchedPlane, so the measurement reads those.
    EndForegroundMeasurement(state,
                             PassForegroundRows(state, state.StretchedPlane, 0, FrameHeight));
  }
  kernels::Kernels().Grey(state.IntensityPlane.data(), FramePixels, state.FrameBuffer.data(), dest);
}

}  // namespace vantrel
