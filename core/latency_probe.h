// Measures the live window's latency: from a frame's arrival at the capture callback to the
// moment its picture has been painted. Off unless VANTREL_LATENCY_TRACE names a file, read once;
// when off, each probe is one test of a constant. When on, every painted picture appends one
// line to that file: the microseconds since its frame arrived (bench/latency.sh reads them).
//
// The arrival travels with the thread: the capture callback stamps it, and the surface takes
// the stamp when the same thread presents the frame's picture. A picture presented on another
// thread (a tracking worker's) carries no stamp and is not measured.
#pragma once

#include <cstdint>

namespace vantrel::latency_probe {

// True when the trace was asked for.
bool On();

// Capture callback: the frame now being delivered on this thread arrived now.
void FrameArrived();

// The arrival of the frame being delivered on this thread (steady clock, ns); 0 when none.
std::int64_t ArrivalOnThisThread();

// A picture whose frame arrived at `arrivalNs` has just been painted; nothing for 0.
void PictureShown(std::int64_t arrivalNs);

}  // namespace vantrel::latency_probe
