// The replay's progress line on a terminal: frames done (of the total where known), frames
// per second and the time left, rewritten in place and cleared at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace vantrel {

// "120/300 frames  58.3 frames/s  2 s left"; without a total, "120 frames  58.3 frames/s".
std::string ProgressText(std::int64_t done, std::optional<std::int64_t> total, double seconds);

class ReplayProgress {
 public:
  using Clock = std::chrono::steady_clock;

  ReplayProgress(std::ostream& out, std::optional<std::int64_t> total,
                 std::function<Clock::time_point()> now = Clock::now);

  // After each frame; the line is rewritten at most a few times a second, and at the total.
  void FrameDone(std::int64_t done);
  // Clears the line (nothing when none was written).
  void Finish();

 private:
  void Write(const std::string& text);

  std::ostream& out_;
  std::optional<std::int64_t> total_;
  std::function<Clock::time_point()> now_;
  Clock::time_point start_;
  std::optional<Clock::time_point> lastWrite_;
  std::size_t shown_ = 0;  // characters on the line now
};

// How many images of the sequence `pattern` exist, numbered from 0 without a gap; nullopt when
// `pattern` is not an image sequence.
std::optional<std::int64_t> CountSequenceImages(const std::string& pattern);

}  // namespace vantrel
