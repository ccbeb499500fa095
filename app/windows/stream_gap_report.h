// The windows' watch on a recorded video file: the first gap in its frames' times is told in
// the window, once; the file plays on without the frames it lacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "app/common/stream_gaps.h"
#include "ports/capture_graph.h"
#include "ports/window_ports.h"

namespace vantrel {

class StreamGapReport final : public FrameObserver {
 public:
  explicit StreamGapReport(CaptureGraph& capture) : capture_(capture) {}

  // Where the user is told; until it is set, gaps are only counted.
  void SetErrorReport(ErrorReport* errors) { errors_.store(errors); }

  // Capture thread, one call at a time.
  bool FrameArriving(std::int64_t timestampNs) override;
  void FrameDispatched(std::int64_t, VideoMode) override {}

 private:
  CaptureGraph& capture_;
  std::atomic<ErrorReport*> errors_{nullptr};
  std::optional<StreamGaps> gaps_;  // capture thread: from the first frame on
  std::int64_t frames_ = 0;         // capture thread
};

}  // namespace vantrel
