// Puts the frames' results in frame order. A frame handed to the tracking worker waits for the
// worker's picture, and the results after it wait behind it; a tracking frame the busy worker
// dropped, or whose picture never comes, is skipped: no rectangle, score or loss, and the
// measurement as it stands after the picture before it. Not thread-safe: the caller serialises
// the calls.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "ports/window_ports.h"

namespace vantrel {

class FrameResultOrder {
 public:
  // A live or watch frame's result, complete at once (its measurement is the latest).
  void Decided(const FrameResult& result);
  // A frame handed to the worker: it waits for the picture.
  void Handed(std::int64_t frame, std::int64_t timeNs, VideoMode mode);
  // A frame that got nothing of its own (see FrameResult::skipped).
  void Skipped(std::int64_t frame, std::int64_t timeNs, VideoMode mode);
  // The worker's picture of the frame it took: rectangle, score, loss and the measurement.
  void Pictured(const FrameResult& picture);
  // No picture comes any more: the frames still waiting are skipped.
  void GiveUp();

  // The results ready to go out, in frame order; each one once.
  std::vector<FrameResult> TakeReady();

 private:
  struct Pending {
    FrameResult result;
    bool awaitingPicture = false;
  };
  FrameResult Blank(std::int64_t frame, std::int64_t timeNs, VideoMode mode) const;

  std::deque<Pending> pending_;
  FrameResult latest_;  // the measurement as it stands
};

}  // namespace vantrel
