// Counts the frames that the window handled (dispatched in one of its modes); read from any
// thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "ports/video_mode.h"
#include "ports/window_ports.h"

namespace vantrel::testing {

class DispatchedFrames : public FrameObserver {
 public:
  bool FrameArriving(std::int64_t) override { return true; }
  void FrameDispatched(std::int64_t, VideoMode mode) override {
    if (mode != VideoMode::NotDispatched) ++count_;
  }
  std::int64_t Count() const { return count_.load(); }

 private:
  std::atomic<std::int64_t> count_{0};
};

}  // namespace vantrel::testing
