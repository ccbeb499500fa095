// Video files through the replay as the command line runs it: the rate recorded is the file's
// own, and frames a damaged or cut file lacks, or that the decoder filled in, are told once,
// with the exit status unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/common/track_csv.h"
#include "tests/replay/replay_fixture.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_media.h"

namespace vantrel::testing {
namespace {

class VideoFileReplayTest : public ReplayTest {
 protected:
  // A lossless Matroska file of the build's size: `frames` frames at `rate` of the test
  // source's `pattern` (FFV1, a key frame every 12 frames).
  std::string EncodeMatroska(const std::string& name, int frames, const std::string& rate,
                             const std::string& pattern = "ball") {
    const std::string path = (folder_ / name).string();
    std::string error;
    EXPECT_TRUE(MakeTestClip(
        TestClip(frames, FrameWidth, FrameHeight).Pattern(pattern).Rate(rate).Format("BGRx"),
        "avenc_ffv1 ! matroskamux", path, error))
        << error;
    return path;
  }

  std::string Json() const { return ReadWholeFile(OutputPath() + ".json"); }
  bool JsonHolds(const std::string& text) const { return Json().find(text) != std::string::npos; }
};

std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The rate is the file's own, whatever --fps said; --fps is said to be ignored.
TEST_F(VideoFileReplayTest, TheRateRecordedIsTheFilesOwn) {
  for (const char* rate : {"25/1", "30000/1001"}) {
    const std::string clip = EncodeMatroska("clip.mkv", 6, rate);
    ASSERT_EQ(Replay({"--source", clip, "--fps", "10"}), 0) << errors_;
    EXPECT_EQ(rows_.size(), 6u);
    const std::string recorded = std::string(rate) == "25/1" ? "25" : rate;
    EXPECT_TRUE(JsonHolds("\"fps\": \"" + recorded + "\",")) << Json();
    EXPECT_TRUE(JsonHolds("\"frames_missing\": 0,")) << Json();
    // Nothing came damaged, and nothing is said of it.
    EXPECT_TRUE(JsonHolds("\"frames_damaged\": 0,\n  \"first_damaged_frame\": null,")) << Json();
    EXPECT_NE(errors_.find("--fps is ignored"), std::string::npos) << errors_;
    EXPECT_EQ(Lines(errors_), 1u) << errors_;
  }
}

// Cut in half: the replay goes on to the cut and ends well, saying once how many frames the
// file lacks and after which frame the first is missing.
TEST_F(VideoFileReplayTest, AFileCutShortIsToldOnce) {
  constexpr int Frames = 30;
  const std::string clip = EncodeMatroska("clip.mkv", Frames, "25/1");
  std::filesystem::resize_file(clip, std::filesystem::file_size(clip) / 2);
  ASSERT_EQ(Replay({"--source", clip}), 0) << errors_;
  const auto handled = static_cast<std::int64_t>(rows_.size());
  ASSERT_GT(handled, 0);
  ASSERT_LT(handled, Frames);
  const std::int64_t missing = Frames - handled;
  EXPECT_EQ(errors_, "vantrel-" + std::string(GeometryName()) + ": the source lacks " +
                         std::to_string(missing) +
                         " frames (damaged or cut short): the first missing one follows frame " +
                         std::to_string(handled - 1) + ", at " +
                         FormatSeconds(handled * 40'000'000) +
                         " s; the frames after it are numbered without the missing ones\n");
  EXPECT_TRUE(JsonHolds("\"frames_missing\": " + std::to_string(missing) + ",")) << Json();
  EXPECT_TRUE(JsonHolds("\"first_missing_after_frame\": " + std::to_string(handled - 1) + ","))
      << Json();
  EXPECT_TRUE(JsonHolds("\"exit_status\": 0")) << Json();

  // Stopped by --frames before the cut: nothing is missing from what was asked for.
  ASSERT_EQ(Replay({"--source", clip, "--frames", "3"}), 0) << errors_;
  EXPECT_EQ(errors_, "");
  EXPECT_TRUE(JsonHolds("\"frames_missing\": 0,")) << Json();
}

// FFV1 fills in a slice whose checksum fails from the picture before, and says so only in its
// log; the frames decoded from it up to the next key frame come out wrong without a word. The
// replay goes on and says once how many frames came damaged and which came first: exactly the
// frames that differ from the file's own decoding before the damage.
TEST_F(VideoFileReplayTest, FramesTheDecoderFilledInAreToldOnce) {
  constexpr int Frames = 16;
  // Every pixel changes from frame to frame: a slice filled in from the picture before differs.
  const std::string clip =
      EncodeMatroska("clip.mkv", Frames, "25/1", "zone-plate kx2=20 ky2=20 kt=1");
  const std::vector<DecodedFrame> whole = DecodeVideoFile(clip, FrameWidth, FrameHeight);
  ASSERT_EQ(whole.size(), static_cast<std::size_t>(Frames));
  // Inside the eighth frame, with four more up to the key frame.
  DamageBytes(clip, std::filesystem::file_size(clip) * 3 / 10, 200);
  const std::vector<DecodedFrame> damaged = DecodeVideoFile(clip, FrameWidth, FrameHeight);
  std::int64_t count = 0;
  std::int64_t first = -1;
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    const auto same = std::find_if(whole.begin(), whole.end(), [&](const DecodedFrame& frame) {
      return frame.timeNs == damaged[i].timeNs;
    });
    ASSERT_NE(same, whole.end()) << "a frame at a time the file never had";
    if (same->bgr == damaged[i].bgr) continue;
    ++count;
    if (first < 0) first = static_cast<std::int64_t>(i);
  }
  ASSERT_GT(count, 1) << "the damage was meant to reach frames decoded from the damaged one";

  ASSERT_EQ(Replay({"--source", clip}), 0) << errors_;
  EXPECT_EQ(rows_.size(), damaged.size());
  const std::string told = std::to_string(count) +
                           " frames of the source came damaged, the first is frame " +
                           std::to_string(first) + " (by the decoder's word)";
  EXPECT_NE(errors_.find(told), std::string::npos) << errors_;
  EXPECT_EQ(Lines(errors_), 1u) << errors_;
  EXPECT_TRUE(JsonHolds("\"frames_damaged\": " + std::to_string(count) + ",")) << Json();
  EXPECT_TRUE(JsonHolds("\"first_damaged_frame\": " + std::to_string(first) + ",")) << Json();
  EXPECT_TRUE(JsonHolds("\"exit_status\": 0")) << Json();
}

// An event for a frame the source never reaches is told, not dropped in silence.
TEST_F(VideoFileReplayTest, EventsAfterTheLastFrameAreReported) {
  const std::string clip = EncodeMatroska("clip.mkv", 5, "30/1");
  ASSERT_EQ(Replay({"--source", clip, "--event", "4:measure", "--event", "5:right", "--event",
                    "999:right"}),
            0)
      << errors_;
  EXPECT_EQ(errors_, "vantrel-" + std::string(GeometryName()) +
                         ": 2 events never ran, the source ended after 5 frames: 5:right "
                         "999:right\n");
  EXPECT_TRUE(JsonHolds("\"events_not_run\": [\"5:right\", \"999:right\"],")) << Json();
  EXPECT_TRUE(JsonHolds("\"events\": [\"4:measure\", \"5:right\", \"999:right\"],")) << Json();
}

}  // namespace
}  // namespace vantrel::testing
