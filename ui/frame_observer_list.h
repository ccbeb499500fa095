// Several frame observers seen by the video window as one: each call goes to each of them in
// order. A frame is dropped when any of them drops it.
#pragma once

#include <cstdint>
#include <vector>

#include "ports/window_ports.h"

namespace vantrel {

class FrameObserverList final : public FrameObserver {
 public:
  // Null entries are skipped; the observers must outlive the list.
  explicit FrameObserverList(std::vector<FrameObserver*> observers);

  // Null when none is given, the only one when one is: no list is needed then.
  FrameObserver* Single();

  bool FrameArriving(std::int64_t timestampNs) override;
  void FrameDispatched(std::int64_t timestampNs, VideoMode mode) override;
  void FrameDone(const FrameResult& result) override;
  bool FrameForWorker(std::int64_t timestampNs) override;
  void FrameOfOtherSize(std::int32_t width, std::int32_t height, std::int64_t timestampNs) override;

 private:
  std::vector<FrameObserver*> observers_;
};

}  // namespace vantrel
