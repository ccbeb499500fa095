// How the video window dispatches a captured frame.
#pragma once

#include <cstdint>

namespace vantrel {

inline constexpr std::uint8_t ModeLive = 0;         // processed and drawn on the capture thread
inline constexpr std::uint8_t ModeManualTrack = 1;  // handed to the worker of a selection
inline constexpr std::uint8_t ModeAutoTrack = 2;    // handed to the worker of an acquisition
inline constexpr std::uint8_t ModeWatch = 3;  // like live, with the object square, no acquisition

inline constexpr double DensityThreshold = 200.0;
inline constexpr int AutoTrackTimeoutMs = 5000;

const char* ModeName(std::uint8_t mode);

// The modes in which frames go to a tracking worker.
inline constexpr bool IsTrackingMode(std::uint8_t mode) {
  return mode == ModeManualTrack || mode == ModeAutoTrack;
}

}  // namespace vantrel
