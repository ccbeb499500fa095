// Frames missing from a recorded stream, found from its frames' times against its frame rate
// and its stated length: a damaged file loses frames in the middle, a cut one at its end, and
// the decoders say nothing of either.
#pragma once

#include <cstdint>
#include <string>

#include "ports/video_capture.h"

namespace vantrel {

class StreamGaps {
 public:
  // Without a rate (or with a variable one) nothing is ever found missing.
  explicit StreamGaps(const StreamTiming& timing);

  // Each frame in order: its index among the frames that came, and its time (-1: none). True
  // for the frame after the first gap, the only time it is true.
  bool FrameAt(std::int64_t index, std::int64_t timeNs);
  // The stream ended by itself: the frames its stated length promised and it did not bring.
  void Ended(std::int64_t durationNs);

  std::int64_t Missing() const { return missing_; }
  // The index of the last frame that came before the first missing one; -1 while none is.
  std::int64_t FirstMissingAfter() const { return firstAfter_; }
  // One line for the user (no program name, no newline); empty while nothing is missing.
  std::string Message() const;

 private:
  std::int64_t Lost(std::int64_t fromNs, std::int64_t toNs) const;

  double intervalNs_ = 0.0;  // 0: no rate
  std::int64_t lastIndex_ = -1;
  std::int64_t lastTimeNs_ = -1;
  std::int64_t missing_ = 0;
  std::int64_t firstAfter_ = -1;
  std::int64_t firstTimeNs_ = -1;  // where the first missing frame should have been
};

}  // namespace vantrel
