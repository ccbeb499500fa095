// The capture layer on GStreamer.
//
// Pipeline: source -> (decoder) -> videoconvert -> [clocksync] -> [leaky queue] -> appsink
// (BGR). The frame handler gets each frame on the streaming thread, top row first; the
// error and end-of-stream handlers are called on the graph's own bus thread, at most one of
// them once per Run, and never after Stop has begun. Handlers must not call Stop themselves.
//
// Live sources (CaptureSource::live) never build up lag: a one-frame leaky queue in front of
// the appsink drops what the handler cannot take, and sources other than a camera are paced
// by the clock at their own frame rate. A replay delivers every frame in order, as fast as
// the handler returns.
//
// Start returns at once; the bus thread reports the connection once the appsink's format is
// known, or the error that ended the start, or, when no frame came in time (5 s for a live
// source, 20 s for a replay), that no video arrived. Run waits for that report, so that
// ConnectedSize is valid on return, and fails with the message instead of calling the error
// handler. Install the frame handler before starting to see the first frame.
#pragma once

#include <memory>

#include "core/geometry.h"
#include "platform/capture_source.h"
#include "ports/video_capture.h"

namespace vantrel {

// A graph for frames of `geometry`'s size: frames of another size go to the other-size handler.
std::unique_ptr<VideoCapture> CreateVideoCapture(const CaptureSource& source,
                                                 const Geometry& geometry);

}  // namespace vantrel
