#include "core/frame_cycle.h"

#include "core/foreground_measure.h"
#include "core/foreground_pass.h"
#include "core/intensity_pipeline.h"
#include "core/pixel_kernels.h"

namespace vantrel {

void RunFrameCycle(const std::uint8_t* source, std::uint8_t* dest) {
  const PlaneHook measure = PostProcessHook.load();
  if (PreProcessHook.load() != nullptr || (measure != nullptr && measure != MeasureForeground)) {
    // A hook of another kind may look at anything: every step as it stands.
    StoreFrame(source);
    PrepareFrame();
    FinishFrame();
    LoadFrame(dest);
    return;
  }
  // The captured frame would sit in FrameBuffer only until it is read here, unseen by anyone
  // (the lock is held and the measurement does not look at it), and then be overwritten by the
  // grey picture: it is read where it is instead.
  const kernels::KernelTable& k = kernels::Kernels();
  std::int16_t low = 0;
  std::int16_t high = 0;
  k.IntensityRange(source, FramePixels, IntensityPlane.data(), low, high);
  if (low == high) {
    IntensityPlane.fill(0);
    StretchedPlane.fill(0);
  } else {
    k.Stretch(IntensityPlane.data(), FramePixels, low, high, IntensityPlane.data(),
              StretchedPlane.data());
  }
  if (measure) {
    // IntensityPlane holds the same values as StretchedPlane, so the measurement reads those.
    EndForegroundMeasurement(PassForegroundRows(StretchedPlane, 0, FrameHeight));
  }
  k.Grey(IntensityPlane.data(), FramePixels, FrameBuffer.data(), dest);
}

}  // namespace vantrel
