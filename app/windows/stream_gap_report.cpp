/*
 * Watches frame times and damage reports on the capture thread and passes the first of each to the
 * window. FrameDamaged only leaves a mark, which the next FrameArriving compares and clears.
 */
#include "app/windows/stream_gap_report.h"

#include <string>

#include "core/failure.h"

namespace vantrel {

StreamGapReport::StreamGapReport(VideoCapture& capture) : capture_(capture) {
  capture_.SetDamagedFrameHandler([this](std::int64_t timestampNs) { FrameDamaged(timestampNs); });
}

// The handler holds this object's address, so the capture must outlive it.
StreamGapReport::~StreamGapReport() { capture_.SetDamagedFrameHandler({}); }

void StreamGapReport::FrameDamaged(std::int64_t timestampNs) {
  damaged_ = true;
  damagedAt_ = timestampNs;
}

bool StreamGapReport::FrameArriving(std::int64_t timestampNs) {
  // The rate is known once the first frame's format is.
  if (!gaps_) gaps_.emplace(capture_.Timing());
  const std::int64_t index = frames_++;
  const bool gap = gaps_->FrameAt(index, timestampNs);
  const bool damaged = damaged_ && damagedAt_ == timestampNs;
  // Cleared even when the times differ, so an old mark cannot reach a later frame.
  damaged_ = false;
  const bool firstDamaged = damage_.Damaged(index, damaged, false);
  if (ErrorReport* errors = errors_.load()) {
    if (gap) errors->ReportError(Failure(gaps_->Message()).Sentence());
    if (firstDamaged) errors->ReportError(damage_.FirstMessage());
  }
  return true;
}

}  // namespace vantrel
