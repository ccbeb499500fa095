// The windows' track rows in the order the frames reached the video window. A tracking frame
// that the worker took waits for the worker's picture, and the rows after it wait behind it; a
// frame the busy worker dropped, or whose picture never comes, has an empty rectangle, score
// and lost. Not thread-safe: the caller serialises the calls.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "app/common/track_csv.h"
#include "ports/window_ports.h"

namespace vantrel {

class LiveTrackRows {
 public:
  using Sink = std::function<void(const TrackRow&)>;

  // `sink` gets each row once, in frame order.
  explicit LiveTrackRows(Sink sink);

  // As FrameObserver's calls of the same names.
  void FrameHandedToWorker(std::int64_t timestampNs, VideoMode mode);
  void FrameDecided(const FrameDecision& decision);
  void FrameDispatched(std::int64_t timestampNs, VideoMode mode);

  // No picture comes any more: the rows still waiting go out with empty fields.
  void Finish();

  std::int64_t RowsWritten() const { return written_; }

 private:
  struct PendingRow {
    TrackRow row;
    bool awaitingPicture = false;
  };

  TrackRow NewRow(std::int64_t timestampNs, VideoMode mode);
  void GiveUpWaiting();
  void WriteReadyRows();

  Sink sink_;
  std::deque<PendingRow> rows_;
  // The live or watch decision of the frame being dispatched.
  std::optional<FrameDecision> frameDecision_;
  FrameDecision latest_;  // the measurement as it stands
  bool handedFrameInFlight_ = false;
  std::int64_t nextFrame_ = 0;
  std::int64_t written_ = 0;
};

}  // namespace vantrel
