// What the replay tells the user besides its rows, and the rows of the modes that no other
// test reads: a selection that tracks nothing, an output folder that does not exist, no frames
// at all, automatic tracking and watching.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/replay/replay_fixture.h"

namespace vantrel::testing {
namespace {

std::string Program() { return "vantrel-" + std::string(GeometryName()); }

class ReplayMessagesTest : public ReplayTest {
 protected:
  std::string Textured(std::int32_t frames) {
    return WriteSequence(
        frames, [](std::int32_t, std::int32_t x, std::int32_t y) { return Texture(x, y); });
  }
};

// A selection whose template does not fit the frame starts nothing; the replay says so, once,
// and ends well.
TEST_F(ReplayMessagesTest, ASelectionThatTracksNothingIsTold) {
  const std::string pattern = Textured(3);
  ASSERT_EQ(Replay({"--source", pattern, "--event", "0:select:-10,5,30,40", "--event",
                    "1:select:20,30,60,70"}),
            0)
      << errors_;
  EXPECT_EQ(errors_, Program() +
                         ": 1 selection tracked nothing, the template does not fit the frame: "
                         "0:select:-10,5,30,40\n");
  EXPECT_EQ(rows_[1].mode, "live");
  EXPECT_EQ(rows_[2].mode, "manual");

  ASSERT_EQ(Replay({"--source", pattern, "--event", "0:select:20,30,60,70"}), 0) << errors_;
  EXPECT_EQ(errors_, "");
}

// A folder that does not exist: one line with the system's reason, and no second one for the
// settings file that cannot be written there either.
TEST_F(ReplayMessagesTest, AMissingOutputFolderGivesOneLineWithTheReason) {
  const std::string output = (folder_ / "absent" / "track.csv").string();
  const auto options = ParseProgramOptions(
      {"--headless", "--no-progress", "--source", "test", "--frames", "2", "--output", output});
  ASSERT_TRUE(options) << options.failure();
  std::ostringstream errors;
  EXPECT_EQ(RunHeadlessReplay(*options, errors), 2);
  EXPECT_EQ(errors.str(), Program() + ": cannot write " + output + ": No such file or directory\n");
}

TEST_F(ReplayMessagesTest, NoFramesGiveTheHeaderAlone) {
  ASSERT_EQ(Replay({"--source", "test", "--frames", "0"}), 0) << errors_;
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0], "frame,mode,left,top,right,bottom,cx,cy,radius,density,time,score,lost");
  std::ifstream json(OutputPath() + ".json");
  std::stringstream text;
  text << json.rdbuf();
  EXPECT_NE(text.str().find("\"frames_handled\": 0,"), std::string::npos) << text.str();
}

// Automatic tracking writes a score and a verdict in every row, as manual tracking does;
// watching writes neither.
TEST_F(ReplayMessagesTest, AutoRowsCarryScoreAndLostAndWatchRowsNeither) {
  ASSERT_EQ(Replay({"--source", "test", "--frames", "120", "--event", "5:measure"}), 0) << errors_;
  const auto autoRows =
      std::count_if(rows_.begin(), rows_.end(), [](const Row& row) { return row.mode == "auto"; });
  ASSERT_GT(autoRows, 0);
  for (const Row& row : rows_) {
    if (row.mode != "auto") continue;
    EXPECT_FALSE(row.score.empty()) << "frame " << row.frame;
    EXPECT_TRUE(row.lost == "0" || row.lost == "1") << "frame " << row.frame << ": " << row.lost;
    EXPECT_LT(std::stoll(row.score), 1000000) << "frame " << row.frame;
  }
  ASSERT_EQ(Replay({"--source", "test", "--frames", "40", "--event", "5:watch"}), 0) << errors_;
  for (const Row& row : rows_) {
    EXPECT_EQ(row.mode, row.frame <= 5 ? "live" : "watch") << "frame " << row.frame;
    EXPECT_EQ(row.score, "") << "frame " << row.frame;
    EXPECT_EQ(row.lost, "") << "frame " << row.frame;
  }
}

}  // namespace
}  // namespace vantrel::testing
