#include "ui/frame_result_order.h"

#include <algorithm>
#include <iterator>

#include "ui/video_mode.h"

namespace vantrel {

FrameResult FrameResultOrder::Blank(std::int64_t frame, std::int64_t timeNs, VideoMode mode) const {
  FrameResult result;
  result.frame = frame;
  result.timeNs = timeNs;
  result.mode = mode;
  result.rectangle = false;
  result.centroid = latest_.centroid;
  result.radius = latest_.radius;
  result.density = latest_.density;
  result.skipped = true;
  return result;
}

void FrameResultOrder::Decided(const FrameResult& result) {
  // No worker is fed any more: a picture still awaited will not be shown.
  GiveUp();
  latest_ = result;
  pending_.push_back({result, false});
}

void FrameResultOrder::Handed(std::int64_t frame, std::int64_t timeNs, VideoMode mode) {
  // A worker takes a frame only after its previous picture was delivered, and the picture of a
  // replaced worker is never shown: whatever still waits now waits in vain.
  GiveUp();
  pending_.push_back({Blank(frame, timeNs, mode), true});
}

void FrameResultOrder::Skipped(std::int64_t frame, std::int64_t timeNs, VideoMode mode) {
  if (!IsTrackingMode(mode)) GiveUp();
  pending_.push_back({Blank(frame, timeNs, mode), false});
}

void FrameResultOrder::Pictured(const FrameResult& picture) {
  latest_ = picture;
  const auto awaited = std::find_if(pending_.begin(), pending_.end(),
                                    [](const Pending& pending) { return pending.awaitingPicture; });
  if (awaited == pending_.end()) return;
  FrameResult& result = awaited->result;
  const FrameResult handed = result;
  result = picture;
  result.frame = handed.frame;
  result.timeNs = handed.timeNs;
  result.rectangle = true;
  result.skipped = false;
  awaited->awaitingPicture = false;
  // The frames the busy worker skipped meanwhile come after this one: they show the
  // measurement as it stands after it, as they do when each frame waits for the worker.
  for (auto later = std::next(awaited); later != pending_.end(); ++later) {
    later->result.centroid = picture.centroid;
    later->result.radius = picture.radius;
    later->result.density = picture.density;
  }
}

void FrameResultOrder::GiveUp() {
  for (Pending& pending : pending_) pending.awaitingPicture = false;
}

std::vector<FrameResult> FrameResultOrder::TakeReady() {
  std::vector<FrameResult> ready;
  while (!pending_.empty() && !pending_.front().awaitingPicture) {
    ready.push_back(pending_.front().result);
    pending_.pop_front();
  }
  return ready;
}

}  // namespace vantrel
