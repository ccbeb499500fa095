// The windows' session from the dispatcher's choices and the command line.
#include "app/windows/session_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/session_choices_fixture.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

TEST(SessionOptionsTest, ChoicesGivenNamesTheFlagsThatOverride) {
  const CommandLineChoices none = ChoicesGiven({});
  EXPECT_FALSE(none.source || none.track || none.record || none.lossThreshold);
  // One flag for each of the four choices; the next check shows that --source marks the source
  // just as --device does.
  const CommandLineChoices all = ChoicesGiven(
      {"--device", "1", "--output", "a.csv", "--record", "r.mkv", "--loss-threshold", "0.3"});
  EXPECT_TRUE(all.source && all.track && all.record && all.lossThreshold);
  EXPECT_TRUE(ChoicesGiven({"--source", "test"}).source);
  // A frame rate alone does not choose a source, so a remembered source stays in force beside
  // --fps.
  EXPECT_FALSE(ChoicesGiven({"--fps", "25"}).source);
}

TEST(SessionOptionsTest, TheCommandLineReplacesRememberedChoices) {
  const SessionChoices remembered = testing::FileSessionWithEveryChoice();

  ProgramOptions options;
  options.source.kind = CaptureSource::Kind::Device;
  options.source.deviceIndex = 1;
  options.outputPath = "new.csv";
  options.lossThreshold = 0.3;
  // The four marks stand for source, track, record and loss threshold. Record is unmarked, so the
  // remembered recording and its path must survive although the options carry an empty record
  // path.
  const SessionChoices mixed = WithCommandLine(
      remembered, CommandLineChoices{true, true, false, true}, options, {"Webcam", "Lab camera"});
  EXPECT_EQ(mixed.source, SessionChoices::Source::Camera);
  EXPECT_EQ(mixed.cameraIndex, 1);
  // The name comes from the camera list at the index given: entry 1 is "Lab camera".
  EXPECT_EQ(mixed.cameraName, "Lab camera");
  EXPECT_EQ(mixed.filePath, remembered.filePath) << "kept for the next time the file is chosen";
  EXPECT_EQ(mixed.trackPath, "new.csv");
  EXPECT_TRUE(mixed.record);
  EXPECT_EQ(mixed.recordPath, remembered.recordPath);
  EXPECT_EQ(mixed.lossThreshold, 0.3);

  EXPECT_EQ(WithCommandLine(remembered, {}, options, {}), remembered) << "no flags: as kept";
}

// The file serves both as the choice put in and as the path expected in the source. The device
// number is compared only when the expected kind is a device.
struct SourceCase {
  const char* name;
  SessionChoices::Source source;
  const char* file;
  CaptureSource::Kind kind;
  const char* argument;
  std::int32_t device;
};

class SessionSourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SessionSourceTest, BecomesTheCaptureSource) {
  const SourceCase& c = GetParam();
  ProgramOptions base;
  base.source.rate = FrameRate{25, 1};  // --fps 25
  SessionChoices choices;
  choices.source = c.source;
  choices.filePath = c.file;
  // Index and name disagree here: 0 is "Webcam" in the list below, while "Lab camera" is at 1. The
  // expected device 1 shows that the name decides, so a camera is still found after its position
  // has changed.
  choices.cameraIndex = 0;
  choices.cameraName = "Lab camera";
  const ProgramOptions options = SessionOptions(base, choices, {}, {"Webcam", "Lab camera"});
  EXPECT_EQ(options.source.kind, c.kind);
  EXPECT_EQ(options.sourceArgument, c.argument);
  if (c.kind == CaptureSource::Kind::Device) {
    EXPECT_EQ(options.source.deviceIndex, c.device);
  } else {
    EXPECT_EQ(options.source.path, c.file);
  }
  EXPECT_EQ(options.source.rate.numerator, 25);
  // Holds for every case, files and image sequences included.
  EXPECT_TRUE(options.source.live);
}

// A chosen file becomes an image sequence or a video by its path alone: the one with a number
// pattern is a sequence. The names become parts of test names, so they may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sources, SessionSourceTest,
    ::testing::Values(SourceCase{"CameraByName", SessionChoices::Source::Camera, "",
                                 CaptureSource::Kind::Device, "", 1},
                      SourceCase{"TestScene", SessionChoices::Source::TestScene, "",
                                 CaptureSource::Kind::TestScene, "test", 0},
                      SourceCase{"VideoFile", SessionChoices::Source::File, "clip.mp4",
                                 CaptureSource::Kind::VideoFile, "clip.mp4", 0},
                      SourceCase{"ImageSequence", SessionChoices::Source::File, "f/frame%05d.png",
                                 CaptureSource::Kind::ImageSequence, "f/frame%05d.png", 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SessionOptionsTest, ChosenFilesNeverWriteOverEarlierOnesButFlagsKeepTheirNames) {
  const fs::path folder =
      fs::temp_directory_path() / ("vantrel-session-options-" + std::to_string(::getpid()));
  // Leftovers such as an old t-2.csv would change the number that the next free name gets.
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "t.csv") << "x";
  // Only the events file exists, not r.mkv itself. That is enough for the recording's name to
  // count as taken, so it becomes r-2.mkv.
  std::ofstream(folder / "r.mkv.events") << "x";
  SessionChoices choices;
  choices.source = SessionChoices::Source::TestScene;
  choices.trackPath = (folder / "t.csv").string();
  choices.record = true;
  choices.recordPath = (folder / "r.mkv").string();
  choices.lossThreshold = 0.8;

  const ProgramOptions chosen = SessionOptions(ProgramOptions{}, choices, {}, {});
  EXPECT_EQ(chosen.outputPath, (folder / "t-2.csv").string());
  EXPECT_EQ(chosen.recordPath, (folder / "r-2.mkv").string());
  EXPECT_EQ(chosen.lossThreshold, 0.8);

  ProgramOptions flags;
  flags.outputPath = (folder / "t.csv").string();
  flags.recordPath = (folder / "r.mkv").string();
  // The same marks go to both calls: the first takes the paths over from the flags, the second
  // then knows that they were typed and leaves them unnumbered, though t.csv exists.
  const ProgramOptions named =
      SessionOptions(flags, WithCommandLine(choices, {false, true, true, false}, flags, {}),
                     {false, true, true, false}, {});
  EXPECT_EQ(named.outputPath, (folder / "t.csv").string());
  EXPECT_EQ(named.recordPath, (folder / "r.mkv").string());

  // The choices still hold a record path, but with recording switched off it must not reach the
  // options.
  choices.record = false;
  EXPECT_EQ(SessionOptions(ProgramOptions{}, choices, {}, {}).recordPath, "");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vantrel
