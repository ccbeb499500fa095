// A description of one format that a capture source can deliver, in the terms that the video
// window's format negotiation tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

enum class MajorType { Video, Audio, Other };
enum class SubType { RGB24, RGB32, YUY2, MJPG, Other };
enum class FormatType { VideoInfo, VideoInfo2, Other };

// Size of the video format block that carries the bitmap header; shorter blocks carry none.
inline constexpr std::uint32_t VideoInfoHeaderSize = 88;

struct MediaType {
  MajorType majorType = MajorType::Video;
  SubType subType = SubType::RGB24;
  FormatType formatType = FormatType::VideoInfo;
  std::uint32_t formatBlockSize = VideoInfoHeaderSize;  // 0: no format block
  std::int32_t width = 0;
  std::int32_t height = 0;  // positive: rows bottom first
  std::int16_t bitCount = 24;
  // Opaque to everyone but the capture layer: how to ask the source for this format.
  std::string sourceFormat;
};

using MediaTypeList = std::vector<MediaType>;

}  // namespace vantrel
