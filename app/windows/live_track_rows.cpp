#include "app/windows/live_track_rows.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "ui/video_mode.h"

namespace vantrel {

LiveTrackRows::LiveTrackRows(Sink sink) : sink_(std::move(sink)) {}

TrackRow LiveTrackRows::NewRow(std::int64_t timestampNs, VideoMode mode) {
  TrackRow row;
  row.frame = nextFrame_++;
  row.mode = mode;
  row.timeNs = timestampNs;
  row.rectangle = false;
  row.centroid = latest_.centroid;
  row.radius = latest_.radius;
  row.density = latest_.density;
  return row;
}

void LiveTrackRows::FrameHandedToWorker(std::int64_t timestampNs, VideoMode mode) {
  // A worker takes a frame only after its previous picture was delivered, and the picture of a
  // replaced worker is never shown: whatever still waits now waits in vain.
  GiveUpWaiting();
  rows_.push_back({NewRow(timestampNs, mode), true});
  handedFrameInFlight_ = true;
  WriteReadyRows();
}

void LiveTrackRows::FrameDecided(const FrameDecision& decision) {
  latest_ = decision;
  if (!decision.tracked) {
    frameDecision_ = decision;
    return;
  }
  auto awaited = std::find_if(rows_.begin(), rows_.end(),
                              [](const PendingRow& pending) { return pending.awaitingPicture; });
  if (awaited != rows_.end()) {
    awaited->row = DecisionRow(awaited->row.frame, decision.mode, awaited->row.timeNs, decision);
    awaited->awaitingPicture = false;
    // The frames the busy worker skipped meanwhile come after this one: they show the
    // measurement as it stands after it, as they do when each frame waits for the worker.
    for (auto later = std::next(awaited); later != rows_.end(); ++later) {
      later->row.centroid = decision.centroid;
      later->row.radius = decision.radius;
      later->row.density = decision.density;
    }
  }
  WriteReadyRows();
}

void LiveTrackRows::FrameDispatched(std::int64_t timestampNs, VideoMode mode) {
  const std::optional<FrameDecision> decision = std::exchange(frameDecision_, std::nullopt);
  if (mode == VideoMode::NotDispatched) return;            // it never reached the window
  if (std::exchange(handedFrameInFlight_, false)) return;  // its row is already in line
  if (!IsTrackingMode(mode)) {
    // No worker is fed any more: a picture still awaited will not be shown.
    GiveUpWaiting();
  }
  TrackRow row = NewRow(timestampNs, mode);
  if (!IsTrackingMode(mode) && decision) {
    row.rectangle = true;
    row.left = decision->left;
    row.top = decision->top;
    row.right = decision->right;
    row.bottom = decision->bottom;
  }
  rows_.push_back({row, false});
  WriteReadyRows();
}

void LiveTrackRows::Finish() {
  GiveUpWaiting();
  WriteReadyRows();
}

void LiveTrackRows::GiveUpWaiting() {
  for (PendingRow& pending : rows_) pending.awaitingPicture = false;
}

void LiveTrackRows::WriteReadyRows() {
  while (!rows_.empty() && !rows_.front().awaitingPicture) {
    sink_(rows_.front().row);
    rows_.pop_front();
    ++written_;
  }
}

}  // namespace vantrel
