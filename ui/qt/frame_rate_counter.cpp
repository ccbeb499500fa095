/*
 * Times frames by the steady clock as they arrive, not by their own timestamps, and puts the
 * arrivals and the display's counts into one line of text.
 */
#include "ui/qt/frame_rate_counter.h"

#include <cstdio>

namespace vantrel {

bool FrameRateCounter::FrameArriving(std::int64_t) {
  const Clock::rep now = Clock::now().time_since_epoch().count();
  // fetch_add returns the count before this frame, so the start is set by the first one alone.
  if (arrived_.fetch_add(1) == 0) firstTicks_.store(now);
  lastTicks_.store(now);
  return true;
}

void FrameRateCounter::FrameDispatched(std::int64_t, VideoMode) {}

double FrameRateCounter::Seconds() const {
  const Clock::duration span(lastTicks_.load() - firstTicks_.load());
  return std::chrono::duration<double>(span).count();
}

std::string FrameRateCounter::Summary(const DisplayCounts& display) const {
  const std::uint64_t arrived = Arrived();
  const double seconds = Seconds();
  // With no frame or just one, both ticks are equal and the span is 0, so the rate is given as 0.
  const double shownPerSecond = seconds > 0 ? static_cast<double>(display.shown) / seconds : 0.0;
  // Unsigned: without the test a larger shown count would wrap.
  const std::uint64_t dropped = arrived > display.shown ? arrived - display.shown : 0;
  char line[256];
  std::snprintf(line, sizeof line,
                "%llu frames arrived in %.1f s, %llu drawn, %llu shown (%.1f per second), "
                "%llu not shown",
                static_cast<unsigned long long>(arrived), seconds,
                static_cast<unsigned long long>(display.presented),
                static_cast<unsigned long long>(display.shown), shownPerSecond,
                static_cast<unsigned long long>(dropped));
  return line;
}

}  // namespace vantrel
