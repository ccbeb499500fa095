// Capture devices and the formats they offer, in the terms of VideoFormat.
#pragma once

#include <gst/gst.h>

#include <vector>

#include "core/geometry.h"
#include "platform/gst_support.h"
#include "ports/video_format.h"

namespace vantrel {

// The video capture devices ("Video/Source") in the order the device monitor lists them.
std::vector<GstObjectPtr<GstDevice>> ListVideoDevices();

// Every frame size in `caps` that can be delivered as RGB24 without scaling: raw
// video of any pixel format, or MJPEG (image/jpeg), in the order of `caps`, one entry per
// caps structure. A size range counts only for `geometry`'s frame size, if it lies within.
// Each entry's sourceFormat is the caps string that selects it.
VideoFormatList FormatsFromCaps(const GstCaps* caps, const Geometry& geometry);

// Whether a sourceFormat from FormatsFromCaps needs a JPEG decoder.
bool IsJpegFormat(const GstCaps* caps);

}  // namespace vantrel
