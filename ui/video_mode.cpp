#include "ui/video_mode.h"

namespace vantrel {

const char* ModeName(std::uint8_t mode) {
  switch (mode) {
    case ModeLive:
      return "live";
    case ModeManualTrack:
      return "manual";
    case ModeAutoTrack:
      return "auto";
    case ModeWatch:
      return "watch";
    default:
      return "unknown";
  }
}

}  // namespace vantrel
