// The replay's five-second timer runs on frame time, and, like the window's timer, an armed
// timer is not restarted by a second start.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/replay/replay_ports.h"

namespace vantrel::testing {
namespace {

constexpr std::int64_t Second = 1000000000;
constexpr std::int64_t Interval = 5 * Second;

struct TimerCase {
  const char* name;
  std::int64_t secondStartAt;  // -1: no second start
  bool stopBeforeSecondStart;
  std::int64_t lastFrameNotDue;  // the latest frame time at which the timer is not yet due
};

class FrameTimeTimerTest : public ::testing::TestWithParam<TimerCase> {};

// Armed during the frame at 1 s; the timer is due at the first frame at least 5 s later.
TEST_P(FrameTimeTimerTest, IsDueFiveSecondsAfterItWasArmed) {
  const TimerCase c = GetParam();
  FrameTimeTimer timer(Interval);
  timer.SetCurrentFrameTime(Second);
  timer.Start();
  if (c.secondStartAt >= 0) {
    timer.SetCurrentFrameTime(c.secondStartAt);
    if (c.stopBeforeSecondStart) timer.Stop();
    timer.Start();
  }
  EXPECT_FALSE(timer.DueAt(c.lastFrameNotDue));
  EXPECT_TRUE(timer.DueAt(c.lastFrameNotDue + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameTimeTimerTest,
    ::testing::Values(TimerCase{"ArmedOnce", -1, false, 6 * Second - 1},
                      // A second acquisition 3 s later leaves the running timer alone.
                      TimerCase{"StartedAgainWhileRunning", 4 * Second, false, 6 * Second - 1},
                      TimerCase{"StartedAgainAtTheLastMoment", 6 * Second - 1, false,
                                6 * Second - 1},
                      // Stopped first (the timer fired or tracking ended), it is armed anew.
                      TimerCase{"StoppedThenStarted", 4 * Second, true, 9 * Second - 1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FrameTimeTimerStopTest, AStoppedTimerIsNeverDue) {
  FrameTimeTimer timer(Interval);
  timer.SetCurrentFrameTime(0);
  timer.Start();
  timer.Stop();
  EXPECT_FALSE(timer.DueAt(100 * Second));
}

}  // namespace
}  // namespace vantrel::testing
