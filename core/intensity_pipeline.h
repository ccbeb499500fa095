// The intensity pipeline: a captured frame becomes a contrast-stretched intensity plane, is
// measured when the state says so, and is rendered back as a grey picture.
#pragma once

#include <cstdint>

#include "core/frame_geometry.h"
#include "core/frame_state.h"

namespace vantrel {

// Copies one captured frame (FrameBytes bytes) into the state's FrameBuffer.
void StoreFrame(FrameState& state, const std::uint8_t* source);
// Copies the state's FrameBuffer into FrameBytes writable bytes.
void LoadFrame(const FrameState& state, std::uint8_t* dest);

// Intensity of each pixel: green + red (0..510); blue takes no part.
void RgbToIntensity(const std::uint8_t* source, FramePlane& plane);
// Linear min/max stretch onto 0..511; a plane without contrast becomes all 0.
void StretchContrast(FramePlane& plane);
// The stretched intensity of a frame of FrameBytes bytes at `rgb` (RgbToIntensity, then
// StretchContrast) into both IntensityPlane and StretchedPlane.
void StretchedIntensity(FrameState& state, const std::uint8_t* rgb);
// FrameBuffer -> IntensityPlane, stretch, copy to StretchedPlane.
void PrepareFrame(FrameState& state);

// Grey rendering: every channel of pixel i becomes plane[i] / 2.
void IntensityToRgb(const FramePlane& plane, std::uint8_t* dest);
// The foreground measured when MeasuringForeground is set, then IntensityPlane rendered into
// FrameBuffer.
void FinishFrame(FrameState& state);

}  // namespace vantrel
