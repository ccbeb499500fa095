#include "app/replay/replay_progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

struct ProgressCase {
  std::int64_t done;
  std::optional<std::int64_t> total;
  double seconds;
  const char* text;
};

TEST(ProgressTextTest, FramesRateAndTimeLeft) {
  const ProgressCase cases[] = {
      {0, 100, 0.0, "0/100 frames"},
      {30, 90, 1.0, "30/90 frames  30.0 frames/s  2 s left"},
      {31, 90, 1.0, "31/90 frames  31.0 frames/s  2 s left"},  // 1.9 s: a whole second more
      {90, 90, 4.0, "90/90 frames  22.5 frames/s  0 s left"},
      {5, std::nullopt, 2.0, "5 frames  2.5 frames/s"},
  };
  for (const ProgressCase& c : cases)
    EXPECT_EQ(ProgressText(c.done, c.total, c.seconds), c.text) << c.text;
}

// A clock the test moves by hand.
class ProgressLineTest : public ::testing::Test {
 protected:
  ReplayProgress Make(std::optional<std::int64_t> total) {
    return ReplayProgress(out_, total, [this] { return now_; });
  }
  ReplayProgress::Clock::time_point now_{};
  std::ostringstream out_;
};

// The line is rewritten in place (a carriage return, no new line), at most every 200 ms but
// always at the last frame, and blanked at the end.
TEST_F(ProgressLineTest, RewritesOneLineAndClearsItAtTheEnd) {
  ReplayProgress progress = Make(4);
  now_ += 1s;
  progress.FrameDone(1);
  EXPECT_EQ(out_.str(), "\r1/4 frames  1.0 frames/s  3 s left");
  now_ += 100ms;
  progress.FrameDone(2);  // too soon after the last one
  EXPECT_EQ(out_.str(), "\r1/4 frames  1.0 frames/s  3 s left");
  now_ += 100ms;
  progress.FrameDone(3);
  now_ += 10ms;
  progress.FrameDone(4);  // the last frame is always shown
  const std::string line3 = "\r3/4 frames  2.5 frames/s  1 s left";
  const std::string line4 = "\r4/4 frames  3.3 frames/s  0 s left";
  EXPECT_EQ(out_.str(), "\r1/4 frames  1.0 frames/s  3 s left" + line3 + line4);
  progress.Finish();
  EXPECT_EQ(out_.str().substr(out_.str().size() - line4.size() - 1),
            "\r" + std::string(line4.size() - 1, ' ') + "\r");
  EXPECT_EQ(out_.str().find('\n'), std::string::npos);
}

TEST_F(ProgressLineTest, AShorterLineCoversTheLongerOneBefore) {
  ReplayProgress progress = Make(std::nullopt);
  now_ += 1s;
  progress.FrameDone(1000);
  const std::string first = "\r1000 frames  1000.0 frames/s";
  now_ += 99s;
  progress.FrameDone(1001);
  EXPECT_EQ(out_.str(), first + "\r1001 frames  10.0 frames/s" + std::string(2, ' '));
}

TEST_F(ProgressLineTest, NothingToClearWhenNothingWasShown) {
  ReplayProgress progress = Make(10);
  progress.Finish();
  EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace vantrel::testing
