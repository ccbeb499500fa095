// The windows' watch on a recorded video file: the first gap in its frames' times is told in
// the window, once, and so is the first frame that the decoder delivered damaged; the file
// plays on without the frames it lacks and with those filled in.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "app/common/frame_damage.h"
#include "app/common/stream_gaps.h"
#include "ports/video_capture.h"
#include "ports/window_ports.h"

namespace vantrel {

class StreamGapReport final : public FrameObserver {
 public:
  // Hears from `capture` of damaged frames until it is destroyed.
  explicit StreamGapReport(VideoCapture& capture);
  ~StreamGapReport() override;
  StreamGapReport(const StreamGapReport&) = delete;
  StreamGapReport& operator=(const StreamGapReport&) = delete;

  // Where the user is told; until it is set, gaps are only counted.
  void SetErrorReport(ErrorReport* errors) { errors_.store(errors); }

  // Capture thread, one call at a time.
  bool FrameArriving(std::int64_t timestampNs) override;
  void FrameDispatched(std::int64_t, VideoMode) override {}
  // Capture thread, right before the frame at that time arrives: the decoder delivered it
  // damaged.
  void FrameDamaged(std::int64_t timestampNs);

 private:
  VideoCapture& capture_;
  std::atomic<ErrorReport*> errors_{nullptr};
  std::optional<StreamGaps> gaps_;  // capture thread: from the first frame on
  std::int64_t frames_ = 0;         // capture thread
  FrameDamage damage_;              // capture thread
  bool damaged_ = false;            // capture thread: the next frame, at damagedAt_
  std::int64_t damagedAt_ = -1;
};

}  // namespace vantrel
