// One frame's whole cycle outside tracking, as the capture thread runs it.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

namespace vantrel {

// StoreFrame(source), PrepareFrame, FinishFrame and LoadFrame(dest) on `state`, with the same
// results in every buffer, plane and measurement, in fewer passes over memory: the frame is read
// where it is, the measurement reads one plane for two that hold the same values, and the grey
// picture is written to FrameBuffer and dest at once.
// `source` and `dest` do not overlap each other or FrameBuffer.
void RunFrameCycle(FrameState& state, const std::uint8_t* source, std::uint8_t* dest);

}  // namespace vantrel
