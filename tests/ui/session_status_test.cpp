// The dispatcher's status text, its frame-rate meter, and the choices' helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ui/session_choices.h"
#include "ui/session_status.h"
#include "ui/video_mode.h"

namespace vantrel {
namespace {

// Checks the status text against whole expected strings, then the frame-rate meter, the choice of
// a file name that overwrites nothing, and the choice of a camera. The status cases build a
// SessionStatus through small helpers, each changing a few fields of a default one, and run as one
// parameterised test. The meter is driven with made-up times, so nothing waits; only the file name
// tests touch the disk, in a directory of their own.
struct StatusCase {
  // Ends up in the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  SessionStatus status;
  const char* text;
};

class StatusTextTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTextTest, Reads) { EXPECT_EQ(StatusText(GetParam().status), GetParam().text); }

// The text gives the last frame's index, not the count: 121 frames read as "Frame 120". The rate
// is cut to one decimal place, 29.94 to 29.9.
SessionStatus Tracking(bool lost) {
  SessionStatus status;
  status.frames = 121;
  status.framesPerSecond = 29.94;
  status.mode = VideoMode::ManualTrack;
  status.tracked = true;
  status.score = 812;
  status.lost = lost;
  status.recordPath = "/data/s.mkv";
  status.recorded = 121;
  status.trackPath = "/data/s.csv";
  return status;
}

SessionStatus Ended() {
  SessionStatus status;
  status.frames = 90;
  status.mode = VideoMode::Watch;
  status.sourceEnded = true;
  status.recordPath = "r.mkv";
  status.recorded = 88;
  status.leftOut = 2;
  return status;
}

// A recording that falls behind or fills the disk: `waiting` of `room` frames wait, and the disk
// holds `minutes` more.
SessionStatus Recording(std::uint64_t waiting, std::uint64_t room, std::optional<double> minutes) {
  SessionStatus status = Tracking(false);
  status.recordingWaiting = waiting;
  status.recordingRoom = room;
  status.recordingMinutesLeft = minutes;
  return status;
}

// The recording cases sit on both sides of two limits. With room for 360, 89 waiting frames go
// unmentioned and 90, a quarter of the room, read as behind. The disk warning depends on the
// unrounded minutes: 4.96 and 5.0 both print as 5.0, but only 4.96 brings the warning. Without an
// estimate the disk is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusTextTest,
    ::testing::Values(
        StatusCase{"Start", SessionStatus{},
                   "No frame yet · 0.0 frames/s · not tracking\nNot recorded\nTrack not written"},
        StatusCase{"Held", Tracking(false),
                   "Frame 120 · 29.9 frames/s · tracking: score 812, held\n"
                   "Recording to /data/s.mkv: 121 frames, none left out\n"
                   "Track written to /data/s.csv"},
        StatusCase{"Lost", Tracking(true),
                   "Frame 120 · 29.9 frames/s · tracking: score 812, lost\n"
                   "Recording to /data/s.mkv: 121 frames, none left out\n"
                   "Track written to /data/s.csv"},
        StatusCase{"EndedWhileWatching", Ended(),
                   "The video ended after 90 frames.\n"
                   "Frame 89 · 0.0 frames/s · watching\n"
                   "Recording to r.mkv: 88 frames, 2 left out\nTrack not written"},
        StatusCase{"KeepingUp", Recording(89, 360, 142.4),
                   "Frame 120 · 29.9 frames/s · tracking: score 812, held\n"
                   "Recording to /data/s.mkv: 121 frames, none left out · disk for 142 min\n"
                   "Track written to /data/s.csv"},
        StatusCase{"Behind", Recording(90, 360, std::nullopt),
                   "Frame 120 · 29.9 frames/s · tracking: score 812, held\n"
                   "Recording to /data/s.mkv: 121 frames, none left out · behind: 90 frames "
                   "waiting\n"
                   "Track written to /data/s.csv"},
        StatusCase{"DiskNearlyFull", Recording(0, 360, 4.96),
                   "Frame 120 · 29.9 frames/s · tracking: score 812, held\n"
                   "Recording to /data/s.mkv: 121 frames, none left out · disk for 5.0 min\n"
                   "Track written to /data/s.csv\n"
                   "The disk is nearly full: the recording stops in about 5.0 min"},
        StatusCase{"DiskForFiveMinutes", Recording(0, 360, 5.0),
                   "Frame 120 · 29.9 frames/s · tracking: score 812, held\n"
                   "Recording to /data/s.mkv: 121 frames, none left out · disk for 5.0 min\n"
                   "Track written to /data/s.csv"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(FrameRateMeterTest, CountsFramesOverTheLastSecond) {
  FrameRateMeter meter;
  const auto start = FrameRateMeter::Clock::time_point{} + std::chrono::hours(1);
  // A first reading has no earlier one to be measured against, so it gives 0.
  EXPECT_EQ(meter.Add(0, start), 0.0);
  // 30 frames a second for three seconds, read four times a second.
  double rate = 0.0;
  // Whole-number division makes the counts 7, 15, 22, 30 and so on up to 90 at three seconds. This
  // unevenness, and readings only every 250 ms, are why the rate is checked with a tolerance.
  for (int quarter = 1; quarter <= 12; ++quarter)
    rate = meter.Add(static_cast<std::uint64_t>(quarter) * 30 / 4,
                     start + std::chrono::milliseconds(250 * quarter));
  EXPECT_NEAR(rate, 30.0, 1.5);
  // Then the frames stop: within a little more than a second the rate is 0.
  for (int quarter = 13; quarter <= 18; ++quarter)
    rate = meter.Add(90, start + std::chrono::milliseconds(250 * quarter));
  // Exactly 0 can be asked for: the last reading is at 4.5 s, and the count has stood at 90 since
  // 3 s, so the last second holds no new frame.
  EXPECT_EQ(rate, 0.0);
}

class UnusedPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vantrel-unused-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The directory's name can recur in a later run. An s.mkv left by a run that broke off would
    // make the first expectation fail.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Make(const std::string& name) const { std::ofstream(dir_ / name) << "x"; }
  std::filesystem::path dir_;
};

// Numbering starts at 2 and goes before the extension. A name counts as used if the file or one of
// its companions exists: s-2.mkv.events alone rules out s-2.mkv, so the answer is s-3.mkv.
TEST_F(UnusedPathTest, KeepsEveryEarlierFile) {
  EXPECT_EQ(UnusedPath(Path("s.mkv"), {".events"}), Path("s.mkv"));
  Make("s.mkv");
  EXPECT_EQ(UnusedPath(Path("s.mkv"), {".events"}), Path("s-2.mkv"));
  Make("s-2.mkv.events");  // only the companion is left of an earlier session
  EXPECT_EQ(UnusedPath(Path("s.mkv"), {".events"}), Path("s-3.mkv"));
  Make("track");
  EXPECT_EQ(UnusedPath(Path("track"), {".json"}), Path("track-2"));
  Make(".hidden");
  // The leading dot starts no extension, so the number goes at the end and not before the dot.
  EXPECT_EQ(UnusedPath(Path(".hidden"), {}), Path(".hidden-2"));
  EXPECT_EQ(UnusedPath("", {".json"}), "");
}

// The second list is the one that proves the name outranks the index: the index says 1, the name
// is found at 0. With the name gone, index 1 holds only while the list reaches that far. An empty
// list gives -1, which must not be used as an index.
TEST(ChosenCameraTest, ByNameFirstThenByIndex) {
  SessionChoices choices;
  choices.cameraIndex = 1;
  choices.cameraName = "Lab camera";
  EXPECT_EQ(ChosenCamera(choices, {"Webcam", "Lab camera"}), 1);
  EXPECT_EQ(ChosenCamera(choices, {"Lab camera", "Webcam"}), 0) << "the camera moved";
  EXPECT_EQ(ChosenCamera(choices, {"Webcam", "Other"}), 1) << "gone: the same place";
  EXPECT_EQ(ChosenCamera(choices, {"Webcam"}), 0) << "gone, fewer cameras: the first";
  EXPECT_EQ(ChosenCamera(choices, {}), -1);
}

}  // namespace
}  // namespace vantrel
