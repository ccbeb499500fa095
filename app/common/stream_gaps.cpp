#include "app/common/stream_gaps.h"

#include <cmath>

#include "app/common/track_csv.h"

namespace vantrel {

StreamGaps::StreamGaps(const StreamTiming& timing) {
  if (timing.rateNumerator > 0 && timing.rateDenominator > 0)
    intervalNs_ = 1e9 * timing.rateDenominator / timing.rateNumerator;
}

// Frames that fit between two times, beyond the one that ends the span. Times may be rounded
// (to the millisecond in Matroska), so a frame counts as missing from half an interval on.
std::int64_t StreamGaps::Lost(std::int64_t fromNs, std::int64_t toNs) const {
  if (intervalNs_ <= 0.0 || toNs <= fromNs) return 0;
  const auto frames =
      static_cast<std::int64_t>(std::llround(static_cast<double>(toNs - fromNs) / intervalNs_));
  return frames > 1 ? frames - 1 : 0;
}

bool StreamGaps::FrameAt(std::int64_t index, std::int64_t timeNs) {
  if (timeNs < 0) return false;
  const std::int64_t lost = lastTimeNs_ >= 0 ? Lost(lastTimeNs_, timeNs) : 0;
  const bool first = lost > 0 && missing_ == 0;
  if (first) {
    firstAfter_ = lastIndex_;
    firstTimeNs_ = lastTimeNs_ + std::llround(intervalNs_);
  }
  missing_ += lost;
  lastIndex_ = index;
  lastTimeNs_ = timeNs;
  return first;
}

void StreamGaps::Ended(std::int64_t durationNs) {
  if (durationNs < 0 || lastTimeNs_ < 0) return;
  // The last frame lasts one interval: a stream that ends there is whole.
  const std::int64_t lost = Lost(lastTimeNs_, durationNs);
  if (lost > 0 && missing_ == 0) {
    firstAfter_ = lastIndex_;
    firstTimeNs_ = lastTimeNs_ + std::llround(intervalNs_);
  }
  missing_ += lost;
}

std::string StreamGaps::Message() const {
  if (missing_ == 0) return {};
  return "the source lacks " + std::to_string(missing_) + (missing_ == 1 ? " frame" : " frames") +
         " (damaged or cut short): the first missing one follows frame " +
         std::to_string(firstAfter_) + ", at " + FormatSeconds(firstTimeNs_) +
         " s; the frames after it are numbered without the missing ones";
}

}  // namespace vantrel
