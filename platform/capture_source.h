// Which source the program takes its frames from, as chosen on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

struct FrameRate {
  std::int32_t numerator = 30;
  std::int32_t denominator = 1;
};

struct CaptureSource {
  enum class Kind { Device, TestScene, ImageSequence, VideoFile };
  Kind kind = Kind::Device;
  std::int32_t deviceIndex = 0;  // Device: position in the device list
  std::string path;              // ImageSequence (printf pattern) or VideoFile
  FrameRate rate;                // ImageSequence timing; TestScene runs at 30 per second
  // Live: frames that cannot be handled at once are dropped, and the flow keeps real time.
  // Replay: every frame is delivered, in order, as fast as it is handled.
  bool live = true;
};

// "test" -> the test scene, a path with a printf pattern (%d, %05d, ...) -> image sequence,
// any other text -> video file.
CaptureSource ParseSourceArgument(const std::string& argument);

// Parses "30", "30000/1001"; nullopt when not a positive rate.
std::optional<FrameRate> ParseFrameRate(const std::string& text);

}  // namespace vantrel
