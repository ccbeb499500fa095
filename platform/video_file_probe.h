// A video file's frame size read from its container and stream headers, without a decoder.
//
// The same as what
//   gst-launch-1.0 filesrc location=clip.webm ! parsebin ! fakesink
// shows in the caps of the video stream. A fraction of what a full discovery costs, which
// decodes the first frame in a pipeline of its own that is then thrown away.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

struct ProbedFrameSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The frame size of the first video stream in the file at `path`, when the headers give one
// and an installed decoder takes that stream (or it is raw video). Empty whenever it cannot
// tell: the file cannot be parsed, holds no video, has no size in its headers, needs a decoder
// that is not installed, or takes longer than a moment. GStreamer must be initialised.
std::optional<ProbedFrameSize> ProbeVideoFrameSize(const std::string& path);

}  // namespace vantrel
