// How the video window dispatches a captured frame.
#pragma once

#include <cstdint>

namespace vantrel {

enum class VideoMode : std::uint8_t {
  Live = 0,         // processed and drawn on the capture thread
  ManualTrack = 1,  // handed to the worker of a selection
  AutoTrack = 2,    // handed to the worker of an acquisition
  Watch = 3,        // like live, with the object square, no acquisition
  // Reported for a frame that reached the window but was not dispatched: the window was not
  // ready for it (closing, not connected at the build's size, no display yet).
  NotDispatched = 0xff,
};

// The modes in which frames go to a tracking worker.
inline constexpr bool IsTrackingMode(VideoMode mode) {
  return mode == VideoMode::ManualTrack || mode == VideoMode::AutoTrack;
}

}  // namespace vantrel
