// Counts the frames that reach the video window and how long they took to come, so that the
// program can tell at exit how many frames per second it showed (VANTREL_STATS=1).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "ports/window_ports.h"
#include "ui/qt/qt_display_surface.h"

namespace vantrel {

class FrameRateCounter final : public FrameObserver {
 public:
  bool FrameArriving(std::int64_t timestampNs) override;  // counts; never drops
  void FrameDispatched(std::int64_t timestampNs, VideoMode mode) override;
  // Not counted: such a frame is never shown.
  void FrameOfOtherSize(std::int32_t, std::int32_t, std::int64_t) override {}

  std::uint64_t Arrived() const { return arrived_.load(); }
  // Seconds from the first frame to the latest one.
  double Seconds() const;

  // One line: frames arrived, drawn, shown per second, and not shown (arrived but never
  // painted: replaced by a newer picture within one refresh of the screen, or skipped by a
  // busy tracking worker).
  std::string Summary(const DisplayCounts& display) const;

 private:
  using Clock = std::chrono::steady_clock;
  std::atomic<std::uint64_t> arrived_{0};
  std::atomic<Clock::rep> firstTicks_{0};
  std::atomic<Clock::rep> lastTicks_{0};
};

}  // namespace vantrel
