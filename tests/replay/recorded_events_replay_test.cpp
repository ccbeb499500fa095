// The events that a recording writes beside itself, replayed: a press, moves and a release
// are the drag they make up, the timer of a recorded session fires at its timer events only,
// a skipped frame gets the row of a skipped frame, and a recording that lacks frames of its
// session says from which frame on it cannot match it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/frame_geometry.h"
#include "tests/replay/replay_fixture.h"
#include "tests/support/test_folder.h"

namespace vantrel::testing {
namespace {

// Columns left..bottom, score and lost of row k, as written.
std::string EmptyFields(const std::string& line) {
  const std::vector<std::string> fields = SplitFields(line);
  return fields[2] + fields[3] + fields[4] + fields[5] + fields[11] + fields[12];
}

class RecordedEventsReplayTest : public ReplayTest {
 protected:
  // A texture moving one pixel right per frame.
  std::string MovingTexture(std::int32_t frames) {
    return WriteSequence(
        frames, [](std::int32_t i, std::int32_t x, std::int32_t y) { return Texture(x - i, y); });
  }
  // A square object that appears in frame 2 in the middle, of a radius the acquisition takes.
  std::string AppearingSquare(std::int32_t frames) {
    const std::int32_t half = (MinRadius + MaxRadius) / 2;
    const std::int32_t cx = FrameWidth / 2, cy = FrameHeight / 2;
    return WriteSequence(
        frames, [=](std::int32_t i, std::int32_t x, std::int32_t y) -> std::uint8_t {
          const bool inSquare = i >= 2 && std::abs(x - cx) <= half && std::abs(y - cy) <= half;
          return static_cast<std::uint8_t>(inSquare ? 150 + Texture(x, y) % 100 : 20);
        });
  }
  std::vector<std::string> Modes() const {
    std::vector<std::string> modes;
    for (const Row& row : rows_) modes.push_back(row.mode);
    return modes;
  }
};

TEST_F(RecordedEventsReplayTest, APressMovesAndAReleaseAreTheDragTheyMakeUp) {
  const std::string pattern = MovingTexture(6);
  const std::int32_t l = FrameWidth / 2 - 20, t = FrameHeight / 2 - 15;
  const std::int32_t r = l + 39, b = t + 29;
  const auto event = [](int frame, const std::string& action, std::int32_t x, std::int32_t y) {
    return std::to_string(frame) + ":" + action + ":" + std::to_string(x) + "," + std::to_string(y);
  };
  ASSERT_EQ(Replay({"--source", pattern, "--event", event(0, "press", l, t), "--event",
                    event(1, "move", l + 5, t + 7), "--event", event(2, "release", r, b)}),
            0)
      << errors_;
  const std::vector<std::string> dragged = lines_;
  ASSERT_EQ(rows_.size(), 6u);
  EXPECT_EQ(Modes(),
            (std::vector<std::string>{"live", "live", "live", "manual", "manual", "manual"}));
  // While the button is held, the rows show the selection as drawn.
  EXPECT_EQ(
      std::vector<std::int32_t>({rows_[1].left, rows_[1].top, rows_[1].right, rows_[1].bottom}),
      std::vector<std::int32_t>({l, t, l, t}));
  EXPECT_EQ(
      std::vector<std::int32_t>({rows_[2].left, rows_[2].top, rows_[2].right, rows_[2].bottom}),
      std::vector<std::int32_t>({l, t, l + 5, t + 7}));
  EXPECT_EQ(rows_[3].left, l + 1);
  EXPECT_EQ(rows_[5].right, r + 3);

  // Pressed and released after the same frame: the select form's drag, row for row.
  ASSERT_EQ(Replay({"--source", pattern, "--event", event(2, "press", l, t), "--event",
                    event(2, "release", r, b)}),
            0)
      << errors_;
  const std::vector<std::string> pressed = lines_;
  ASSERT_EQ(Replay({"--source", pattern, "--event", SelectEvent(2, l, t, r, b)}), 0) << errors_;
  EXPECT_EQ(pressed, lines_);
  EXPECT_NE(dragged, lines_);
}

struct TimerCase {
  const char* name;
  std::vector<std::string> events;
  std::vector<int> liveFrames;  // the others are auto
  friend void PrintTo(const TimerCase& c, std::ostream* out) { *out << c.name; }
};

class RecordedTimerTest : public RecordedEventsReplayTest,
                          public ::testing::WithParamInterface<TimerCase> {};

// At 2 frames per second, five seconds are ten frames; acquired during frame 2, again right
// after the timer has ended a run.
TEST_P(RecordedTimerTest, TheTimerOfARecordedSessionFiresAtItsTimerEventsOnly) {
  const TimerCase c = GetParam();
  const std::int32_t frames = 16;
  std::vector<std::string> arguments = {"--source", AppearingSquare(frames), "--fps", "2"};
  for (const std::string& event : c.events) {
    arguments.push_back("--event");
    arguments.push_back(event);
  }
  ASSERT_EQ(Replay(arguments), 0) << errors_;
  ASSERT_EQ(rows_.size(), static_cast<std::size_t>(frames));
  std::vector<std::string> expected(frames, "auto");
  for (int k : c.liveFrames) expected[static_cast<std::size_t>(k)] = "live";
  EXPECT_EQ(Modes(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordedTimerTest,
    ::testing::Values(
        TimerCase{"FrameTime", {"1:measure"}, {0, 1, 2, 12}},
        TimerCase{"RecordedWithoutTimer", {"0:recorded", "1:measure"}, {0, 1, 2}},
        TimerCase{"RecordedTimerEarly", {"0:recorded", "1:measure", "5:timer"}, {0, 1, 2, 6}},
        TimerCase{
            "RecordedTwice", {"1:measure", "0:recorded", "4:timer", "9:timer"}, {0, 1, 2, 5, 10}},
        // A timer while no automatic tracking runs changes nothing.
        TimerCase{
            "RecordedTimerBeforeAcquisition", {"0:recorded", "1:measure", "1:timer"}, {0, 1, 2}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(RecordedEventsReplayTest, AFrameTheLiveWorkerSkippedHasTheRowOfASkippedFrame) {
  const std::string pattern = MovingTexture(6);
  const std::int32_t l = FrameWidth / 2 - 20, t = FrameHeight / 2 - 15;
  ASSERT_EQ(Replay({"--source", pattern, "--event", SelectEvent(0, l, t, l + 39, t + 29), "--event",
                    "2:skipped", "--event", "3:skipped"}),
            0)
      << errors_;
  ASSERT_EQ(rows_.size(), 6u);
  for (std::size_t k = 1; k < 6; ++k) {
    EXPECT_EQ(rows_[k].mode, "manual") << "frame " << k;
    const bool skipped = k == 2 || k == 3;
    EXPECT_EQ(EmptyFields(lines_[k + 1]).empty(), skipped) << lines_[k + 1];
  }
  // The worker took frame 1 and then frame 4: the object had moved three pixels.
  EXPECT_EQ(rows_[1].left, l + 1);
  EXPECT_EQ(rows_[4].left, l + 4);
  EXPECT_EQ(rows_[5].left, l + 5);
}

TEST_F(RecordedEventsReplayTest, ARecordingThatLacksFramesSaysFromWhereItCannotMatch) {
  // The session's frames 4 and 5 are not in the recording: its right press after live frame 7
  // comes after the recording's frame 5.
  const std::string pattern = MovingTexture(8);
  const std::int32_t l = FrameWidth / 2 - 20, t = FrameHeight / 2 - 15;
  ASSERT_EQ(Replay({"--source", pattern, "--event", "0:recorded", "--event",
                    SelectEvent(1, l, t, l + 39, t + 29), "--event", "4:missing", "--event",
                    "5:missing", "--event", "7:right"}),
            0)
      << errors_;
  EXPECT_EQ(Modes(), (std::vector<std::string>{"live", "live", "manual", "manual", "manual",
                                               "manual", "live", "live"}));
  EXPECT_EQ(errors_,
            "vantrel-" + BuildGeometry.Name() +
                ": the recording lacks frame 4 of its session (the recorder fell behind): from "
                "frame 4 on, the replay cannot match the live session\n");
  EXPECT_NE(ReadWholeFile(OutputPath() + ".json").find("\"first_frame_not_matching_session\": 4,"),
            std::string::npos)
      << ReadWholeFile(OutputPath() + ".json");

  // A right press after a live frame the recording lacks comes after the recording's last frame
  // before it (frame 3), before the frame that followed it live.
  for (const char* right : {"4:right", "5:right"}) {
    ASSERT_EQ(Replay({"--source", pattern, "--event", "0:recorded", "--event",
                      SelectEvent(1, l, t, l + 39, t + 29), "--event", "4:missing", "--event",
                      "5:missing", "--event", right}),
              0)
        << errors_;
    EXPECT_EQ(Modes(), (std::vector<std::string>{"live", "live", "manual", "manual", "live", "live",
                                                 "live", "live"}))
        << right;
  }

  // A complete recording says nothing of the kind.
  ASSERT_EQ(Replay({"--source", pattern, "--event", "0:recorded"}), 0) << errors_;
  EXPECT_EQ(errors_, "");
  EXPECT_EQ(ReadWholeFile(OutputPath() + ".json").find("first_frame_not_matching"),
            std::string::npos);
}

}  // namespace
}  // namespace vantrel::testing
