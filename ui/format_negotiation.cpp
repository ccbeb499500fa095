/*
 * Finds a wanted frame size among the formats a source offers and builds the titles and message
 * that report the outcome to the user.
 */
#include "ui/format_negotiation.h"

#include <cstdio>

#include "core/frame_geometry.h"

namespace vantrel {

std::int32_t FindFormatIndex(const VideoFormatList& offeredFormats, std::int32_t width,
                             std::int32_t height) {
  for (std::size_t i = 0; i < offeredFormats.size(); ++i) {
    const VideoFormat& type = offeredFormats[i];
    // Both dimensions must match: a search for 320x240 passes over 240x320 and 640x240.
    if (type.width == width && type.height == height) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::string UnsupportedFormatTitle() {
  char title[96];
  std::snprintf(title, sizeof title, "Vantrel: %dx%dx24 Does not supported", FrameWidth,
                FrameHeight);
  return title;
}

std::string ConnectedTitle(std::int32_t width, std::int32_t height) {
  // An int32 prints as at most 11 characters, so the longest title is 33 characters and fits with
  // its terminator.
  char title[64];
  std::snprintf(title, sizeof title, "Vantrel [%dx%d]", width, height);
  return title;
}

std::string WrongFrameSizeMessage(std::int32_t width, std::int32_t height) {
  return "The video source's frames are " + std::to_string(width) + "x" + std::to_string(height) +
         "; this program shows only " + std::to_string(FrameWidth) + "x" +
         std::to_string(FrameHeight) + " frames";
}

}  // namespace vantrel
