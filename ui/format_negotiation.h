// The tests that decide whether a capture source delivers frames this build can process.
#pragma once

#include <cstdint>
#include <string>

#include "ports/video_format.h"

namespace vantrel {

// Position of the first entry of exactly width x height, or -1.
std::int32_t FindFormatIndex(const VideoFormatList& offeredFormats, std::int32_t width,
                             std::int32_t height);

std::string UnsupportedFormatTitle();  // "Vantrel: 320x240x24 Does not supported"
std::string ConnectedTitle(std::int32_t width, std::int32_t height);  // "Vantrel [320x240]"
// For a source whose frames are not the build's size: names both sizes.
std::string WrongFrameSizeMessage(std::int32_t width, std::int32_t height);
inline constexpr const char* WrongSizeSuffix = " You must set these values to constants";
inline constexpr const char* InitialTitle = "Video Capture Devices";

}  // namespace vantrel
