// The intensity pipeline: a captured frame becomes a contrast-stretched intensity plane, passes
// the two hooks, and is rendered back as a grey picture.
#pragma once

#include <cstdint>

#include "core/frame_geometry.h"
#include "core/processing_state.h"

namespace vantrel {

// Copies one captured frame (FrameBytes bytes) into FrameBuffer.
void StoreFrame(const std::uint8_t* source) REQUIRES(FrameMutex);
// Copies FrameBuffer into FrameBytes writable bytes.
void LoadFrame(std::uint8_t* dest) REQUIRES(FrameMutex);

// Intensity of each pixel: green + red (0..510); blue takes no part.
void RgbToIntensity(const std::uint8_t* source, FramePlane& plane);
// Linear min/max stretch onto 0..511; a plane without contrast becomes all 0.
void StretchContrast(FramePlane& plane);
// FrameBuffer -> IntensityPlane, stretch, copy to StretchedPlane, pre-processing hook.
void PrepareFrame() REQUIRES(FrameMutex);

// Grey rendering: every channel of pixel i becomes plane[i] / 2.
void IntensityToRgb(const FramePlane& plane, std::uint8_t* dest);
// Post-processing hook, then IntensityPlane rendered into FrameBuffer.
void FinishFrame() REQUIRES(FrameMutex);

}  // namespace vantrel
