// The capture layer on GStreamer.
//
// Pipeline: source -> (decoder) -> videoconvert -> [clocksync] -> [leaky queue] -> appsink
// (BGR). The frame handler gets each frame on the streaming thread, bottom row first; the
// error and end-of-stream handlers are called on the graph's own bus thread, at most one of
// them once per Run, and never after Stop has begun. Handlers must not call Stop themselves.
//
// Live sources (CaptureSource::live) never build up lag: a one-frame leaky queue in front of
// the appsink drops what the handler cannot take, and sources other than a camera are paced
// by the clock at their own frame rate. A replay delivers every frame in order, as fast as
// the handler returns.
//
// Run waits until the appsink's format is known, so that GetGrabSize is valid on return. An
// error before that makes Run fail with the message (the error handler is not called for it).
// Install the frame handler before Run to see the first frame.
#pragma once

#include <memory>

#include "platform/capture_graph.h"
#include "platform/capture_source.h"

namespace vantrel {

std::unique_ptr<CaptureGraph> CreateCaptureGraph(const CaptureSource& source);

}  // namespace vantrel
