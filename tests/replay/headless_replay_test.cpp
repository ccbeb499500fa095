#include "app/replay/headless_replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/track_csv.h"
#include "core/frame_geometry.h"
#include "platform/gst_support.h"
#include "tests/replay/replay_fixture.h"

namespace vantrel::testing {
namespace {

struct MotionCase {
  const char* name;
  std::int32_t dx, dy;  // per frame
  friend void PrintTo(const MotionCase& c, std::ostream* out) { *out << c.name; }
};

class ReplayMotionTest : public ReplayTest, public ::testing::WithParamInterface<MotionCase> {};

// A selection made after frame 0 is tracked from frame 1 on, exactly with the scene's motion.
TEST_P(ReplayMotionTest, TracksASelectionThroughTheRecording) {
  const MotionCase c = GetParam();
  const std::int32_t frames = 5;
  const std::string pattern =
      WriteSequence(frames, [&](std::int32_t i, std::int32_t x, std::int32_t y) {
        return Texture(x - i * c.dx, y - i * c.dy);
      });
  const std::int32_t l = FrameWidth / 2 - 20, t = FrameHeight / 2 - 15;
  const std::int32_t r = l + 39, b = t + 29;
  ASSERT_EQ(Replay({"--source", pattern, "--event", SelectEvent(0, l, t, r, b)}), 0) << errors_;
  ASSERT_EQ(lines_.at(0), TrackCsvHeader);
  ASSERT_EQ(rows_.size(), static_cast<std::size_t>(frames));
  EXPECT_EQ(rows_[0].mode, "live");
  EXPECT_EQ(rows_[0].left, 0);
  EXPECT_EQ(rows_[0].bottom, 0);
  for (std::int32_t k = 1; k < frames; ++k) {
    const Row& row = rows_[k];
    EXPECT_EQ(row.frame, k);
    EXPECT_EQ(row.mode, "manual");
    EXPECT_EQ(row.left, l + k * c.dx) << "frame " << k;
    EXPECT_EQ(row.top, t + k * c.dy) << "frame " << k;
    EXPECT_EQ(row.right, r + k * c.dx) << "frame " << k;
    EXPECT_EQ(row.bottom, b + k * c.dy) << "frame " << k;
    EXPECT_EQ(row.cx, 0);
    EXPECT_EQ(row.density, "0");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplayMotionTest,
                         ::testing::Values(MotionCase{"Still", 0, 0},
                                           MotionCase{"RightAndDown", 3, 2},
                                           MotionCase{"UpAndLeft", -6, -9}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ReplayTest, ASelectionOverAUniformPatchWalksDownAndLeft) {
  const std::int32_t frames = 4;
  const std::string pattern =
      WriteSequence(frames, [](std::int32_t, std::int32_t, std::int32_t) { return 90; });
  const std::int32_t l = 25, t = 30, r = 54, b = 49;
  ASSERT_EQ(Replay({"--source", pattern, "--event", SelectEvent(0, l, t, r, b)}), 0) << errors_;
  ASSERT_EQ(rows_.size(), static_cast<std::size_t>(frames));
  for (std::int32_t k = 1; k < frames; ++k) {
    const std::int32_t left = std::max(0, l - 10 * k);
    EXPECT_EQ(rows_[k].left, left);
    EXPECT_EQ(rows_[k].right, left + (r - l));
    EXPECT_EQ(rows_[k].top, t + 8 * k);
    EXPECT_EQ(rows_[k].bottom, b + 8 * k);
  }
}

// Pixels of a square of side 2 * half + 1 within Manhattan distance d of its centre.
std::int32_t SquarePixelsWithin(std::int32_t half, std::int32_t d) {
  std::int32_t count = 0;
  for (std::int32_t dy = -half; dy <= half; ++dy)
    for (std::int32_t dx = -half; dx <= half; ++dx) count += std::abs(dx) + std::abs(dy) <= d;
  return count;
}

// The smallest d within which 40 % of the square's pixels lie, rounded as the measurement does.
std::int32_t SquareRadius(std::int32_t half) {
  const std::int32_t side = 2 * half + 1;
  const auto target = static_cast<std::int32_t>(std::lround(side * side * 0.4));
  std::int32_t d = 0;
  while (SquarePixelsWithin(half, d) < target) ++d;
  return d;
}

// A bright square appears on a dark, still scene after the background snapshot: it is measured
// as foreground while the background model catches up, three frames long.
TEST_F(ReplayTest, MeasuresAnObjectThatAppearsAfterTheSnapshot) {
  const std::int32_t half = 10, cx = FrameWidth / 3, cy = FrameHeight / 3;
  const std::string pattern =
      WriteSequence(7, [&](std::int32_t i, std::int32_t x, std::int32_t y) -> std::uint8_t {
        const bool inSquare = i >= 2 && std::abs(x - cx) <= half && std::abs(y - cy) <= half;
        return inSquare ? 200 : 40;
      });
  ASSERT_EQ(Replay({"--source", pattern, "--event", "1:measure"}), 0) << errors_;
  ASSERT_EQ(rows_.size(), 7u);
  const std::int32_t radius = SquareRadius(half);
  const double pixels = (2.0 * half + 1) * (2 * half + 1);
  const bool measured[] = {false, false, true, true, true, false, false};
  for (std::size_t k = 0; k < rows_.size(); ++k) {
    EXPECT_EQ(rows_[k].mode, "live");
    EXPECT_EQ(rows_[k].cx, measured[k] ? cx : 0) << "frame " << k;
    EXPECT_EQ(rows_[k].cy, measured[k] ? cy : 0) << "frame " << k;
    EXPECT_EQ(rows_[k].radius, measured[k] ? radius : 0) << "frame " << k;
    const double density = measured[k] ? 511.0 * pixels / (radius * radius) : 0.0;
    EXPECT_EQ(std::strtod(rows_[k].density.c_str(), nullptr), density) << "frame " << k;
  }
}

// The five-second timer runs on frame time: at 2 frames per second it ends automatic tracking
// ten frames after the acquisition, and the object, still there, is acquired again at once.
TEST_F(ReplayTest, AutomaticTrackingEndsFiveSecondsOfFrameTimeLater) {
  const std::int32_t half = (MinRadius + MaxRadius) / 2;
  const std::int32_t radius = SquareRadius(half);
  ASSERT_GT(radius, MinRadius);
  ASSERT_LT(radius, MaxRadius);
  const std::int32_t cx = FrameWidth / 2, cy = FrameHeight / 2;
  const std::int32_t frames = 15;
  const std::string pattern =
      WriteSequence(frames, [&](std::int32_t i, std::int32_t x, std::int32_t y) -> std::uint8_t {
        const bool inSquare = i >= 2 && std::abs(x - cx) <= half && std::abs(y - cy) <= half;
        return static_cast<std::uint8_t>(inSquare ? 150 + Texture(x, y) % 100 : 20);
      });
  ASSERT_EQ(Replay({"--source", pattern, "--fps", "2", "--event", "1:measure"}), 0) << errors_;
  ASSERT_EQ(rows_.size(), static_cast<std::size_t>(frames));
  for (std::int32_t k = 0; k < frames; ++k) {
    const bool automatic = (k >= 3 && k <= 11) || k >= 13;
    EXPECT_EQ(rows_[k].mode, automatic ? "auto" : "live") << "frame " << k;
    if (k >= 2) {
      EXPECT_EQ(rows_[k].cx, cx) << "frame " << k;
      EXPECT_EQ(rows_[k].cy, cy) << "frame " << k;
      EXPECT_EQ(rows_[k].radius, radius) << "frame " << k;
    }
    if (automatic) {
      EXPECT_EQ(rows_[k].right - rows_[k].left, 2 * radius) << "frame " << k;
      EXPECT_EQ(rows_[k].bottom - rows_[k].top, 2 * radius) << "frame " << k;
    }
  }
}

TEST_F(ReplayTest, ARecordingOfAnotherSizeIsRefused) {
  const std::string pattern = WriteSequence(
      2, [](std::int32_t, std::int32_t x, std::int32_t y) { return Texture(x, y); }, 100, 80);
  EXPECT_EQ(Replay({"--source", pattern}), 2);
  EXPECT_NE(errors_.find("100x80"), std::string::npos) << errors_;
  EXPECT_NE(errors_.find(std::string(GeometryName())), std::string::npos) << errors_;
  EXPECT_EQ(std::count(errors_.begin(), errors_.end(), '\n'), 1);
  EXPECT_TRUE(rows_.empty());
  EXPECT_FALSE(fs::exists(OutputPath()));
}

struct SizeChangeCase {
  const char* name;
  bool video;               // a WebM file made from the images, else the images themselves
  std::int32_t changeAt;    // the first frame of the other size
  std::int32_t frames;      // in all
  std::int32_t otherWidth;  // the other size
  std::int32_t otherHeight;
  friend void PrintTo(const SizeChangeCase& c, std::ostream* out) { *out << c.name; }
};

class ReplaySizeChangeTest : public ReplayTest,
                             public ::testing::WithParamInterface<SizeChangeCase> {};

// The replay stops at the first frame of the other size: one line that names the frame and
// both sizes, exit status 2, and no output file, not even a part of one.
TEST_P(ReplaySizeChangeTest, StopsAtTheFirstFrameOfTheOtherSize) {
  const SizeChangeCase& c = GetParam();
  std::string source = WriteSequence(
      c.changeAt, [](std::int32_t i, std::int32_t x, std::int32_t y) { return Texture(x + i, y); });
  WriteOtherSize(c.changeAt, c.video ? c.frames : c.changeAt + 1, c.otherWidth, c.otherHeight);
  if (!c.video) {
    // Images of the build's size follow the odd one; they are never reached.
    for (std::int32_t index = c.changeAt + 1; index < c.frames; ++index) {
      char name[32];
      std::snprintf(name, sizeof name, "frame%03d.png", index);
      WriteFile((folder_ / name).string(),
                EncodePng(FrameWidth, FrameHeight, PngColour::Rgb,
                          PatternPixels(FrameWidth, FrameHeight, 3, index)));
    }
  }
  if (c.video) source = EncodeWebm(source);
  const std::vector<std::string> sources = FilesLeft();

  EXPECT_EQ(Replay({"--source", source}), 2) << errors_;
  EXPECT_EQ(std::count(errors_.begin(), errors_.end(), '\n'), 1) << errors_;
  EXPECT_NE(errors_.find("frame " + std::to_string(c.changeAt) + " "), std::string::npos)
      << errors_;
  const std::string other = std::to_string(c.otherWidth) + "x" + std::to_string(c.otherHeight);
  EXPECT_NE(errors_.find(other), std::string::npos) << errors_;
  EXPECT_NE(errors_.find(GeometryName()), std::string::npos) << errors_;
  EXPECT_FALSE(fs::exists(OutputPath()));
  // Only the settings file, which records the failure, joins the recording.
  std::vector<std::string> expected = sources;
  expected.push_back("track.csv.json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesLeft(), expected) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaySizeChangeTest,
    ::testing::Values(
        // Turned upright: the same byte count, so only the frame's caps tell it apart.
        SizeChangeCase{"VideoTurnedUpright", true, 3, 5, FrameHeight, FrameWidth},
        SizeChangeCase{"VideoAtHalfSize", true, 3, 5, FrameWidth / 2, FrameHeight / 2},
        SizeChangeCase{"ThirdImageOfAnotherSize", false, 2, 4, FrameWidth / 2, FrameHeight / 2}),
    [](const auto& test) { return std::string(test.param.name); });

// A replay that ends well leaves its rows under the name asked for, and nothing else.
TEST_F(ReplayTest, ASuccessfulReplayLeavesOnlyTheOutputFile) {
  const std::string pattern =
      WriteSequence(2, [](std::int32_t, std::int32_t x, std::int32_t y) { return Texture(x, y); });
  std::vector<std::string> expected = FilesLeft();
  expected.push_back("track.csv");
  expected.push_back("track.csv.json");
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(Replay({"--source", pattern}), 0) << errors_;
  EXPECT_EQ(rows_.size(), 2u);
  EXPECT_EQ(FilesLeft(), expected);
}

TEST_F(ReplayTest, AMissingRecordingIsRefused) {
  for (const std::string& source :
       {(folder_ / "none%03d.png").string(), (folder_ / "none.webm").string()}) {
    EXPECT_EQ(Replay({"--source", source}), 2) << source;
    EXPECT_EQ(std::count(errors_.begin(), errors_.end(), '\n'), 1) << errors_;
    EXPECT_TRUE(rows_.empty());
  }
}

TEST_F(ReplayTest, TheTestSceneIsAcquiredAndTheFramesLimitHolds) {
  ASSERT_EQ(Replay({"--source", "test", "--frames", "120", "--event", "5:measure"}), 0) << errors_;
  ASSERT_EQ(rows_.size(), 120u);
  EXPECT_EQ(rows_.back().frame, 119);
  const bool acquired =
      std::any_of(rows_.begin(), rows_.end(), [](const Row& row) { return row.mode == "auto"; });
  EXPECT_TRUE(acquired);
}

}  // namespace
}  // namespace vantrel::testing
