// Damage that a decoder hides. Most decoders fill in what they cannot read (FFV1 copies a slice
// whose checksum fails from the picture before) and deliver the frame unmarked; FFmpeg's
// decoders say so only in their log. The watch marks such frames GST_BUFFER_FLAG_CORRUPTED, as
// a decoder that knows marks them itself, so that the frame sink can tell the frame handler.
#pragma once

#include <gst/gst.h>

namespace vantrel {

// Watches `decoder`, a video decoder being added to a pipeline, until it is destroyed: a frame
// it delivers after it logged an error (FFmpeg's decoders, through GStreamer's "libav" debug
// category), and every frame decoded from such a one up to the next key frame, is marked
// corrupted. An FFmpeg decoder is also kept from decoding several frames at once (its slices
// are still decoded in parallel), so that each error falls between two frames it delivers.
// The log carries no decoder: an error is taken for every decoder being watched, which is exact
// while one decodes at a time (the replay and the windows decode one file each).
void WatchDecoderForDamage(GstElement* decoder);

}  // namespace vantrel
