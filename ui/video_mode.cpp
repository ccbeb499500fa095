/*
 * Turns a mode into a static string; without a default label, compilers can warn when a new mode
 * lacks a case.
 */
#include "ui/video_mode.h"

namespace vantrel {

const char* ModeName(VideoMode mode) {
  switch (mode) {
    case VideoMode::Live:
      return "live";
    case VideoMode::ManualTrack:
      return "manual";
    case VideoMode::AutoTrack:
      return "auto";
    case VideoMode::Watch:
      return "watch";
    case VideoMode::NotDispatched:
      break;
  }
  return "unknown";
}

}  // namespace vantrel
