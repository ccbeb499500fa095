// A description of one format that a capture source can deliver, in the terms that the video
// window's format negotiation tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// A frame's size in pixels.
struct FrameSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// Every entry is delivered as RGB24, three bytes a pixel.
struct VideoFormat {
  std::int32_t width = 0;
  std::int32_t height = 0;  // positive: rows bottom first
  // Opaque to everyone but the capture layer: how to ask the source for this format.
  std::string sourceFormat;
};

using VideoFormatList = std::vector<VideoFormat>;

}  // namespace vantrel
