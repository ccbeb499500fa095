#include "app/headless_replay.h"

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

#include "app/track_csv.h"
#include "core/frame_geometry.h"
#include "core/processing_state.h"
#include "platform/gst_support.h"
#include "tests/platform/png_writer.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

struct Row {
  std::int64_t frame;
  std::string mode;
  std::int32_t left, top, right, bottom, cx, cy, radius;
  std::string density;
};

// Picture value at (x, y) of frame `index` of a scene, top row first.
using Scene = std::function<std::uint8_t(std::int32_t index, std::int32_t x, std::int32_t y)>;

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessingState();
    directory_ = fs::temp_directory_path() /
                 ("vantrel-replay-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override {
    fs::remove_all(directory_);
    ResetProcessingState();
  }

  // Writes the scene as a PNG sequence (the value in the green channel) and returns its pattern.
  std::string WriteSequence(std::int32_t frames, const Scene& scene,
                            std::int32_t width = FrameWidth, std::int32_t height = FrameHeight) {
    for (std::int32_t index = 0; index < frames; ++index) {
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3, 0);
      for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
          pixels[(static_cast<std::size_t>(y) * width + x) * 3 + 1] = scene(index, x, y);
      char name[32];
      std::snprintf(name, sizeof name, "frame%03d.png", index);
      WriteFile((directory_ / name).string(), EncodePng(width, height, PngColour::Rgb, pixels));
    }
    return (directory_ / "frame%03d.png").string();
  }

  // Writes frames [first, last) of the scene at another size into the sequence.
  void WriteOtherSize(std::int32_t first, std::int32_t last, std::int32_t width,
                      std::int32_t height) {
    for (std::int32_t index = first; index < last; ++index) {
      char name[32];
      std::snprintf(name, sizeof name, "frame%03d.png", index);
      WriteFile((directory_ / name).string(),
                EncodePng(width, height, PngColour::Rgb, PatternPixels(width, height, 3, index)));
    }
  }

  // Every file left in the test's folder.
  std::vector<std::string> FilesLeft() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Encodes the image sequence `pattern` as a VP8 WebM file; sizes may change part-way.
  std::string EncodeWebm(const std::string& pattern) {
    std::string error;
    EXPECT_TRUE(EnsureGstreamer(error)) << error;
    const std::string path = (directory_ / "clip.webm").string();
    const std::string description =
        "multifilesrc location=\"" + pattern +
        "\" index=0 caps=image/png,framerate=30/1 ! pngdec ! videoconvert ! "
        // One colorimetry for every size: the muxer takes a change of size, not of colours.
        "video/x-raw,format=I420,colorimetry=bt601 ! vp8enc ! webmmux ! "
        "filesink location=\"" +
        path + "\"";
    GError* rawError = nullptr;
    GstObjectPtr<GstElement> pipeline(gst_parse_launch(description.c_str(), &rawError));
    const GErrorPtr parseError(rawError);
    EXPECT_TRUE(pipeline && !parseError) << description;
    if (!pipeline) return path;
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    GstObjectPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
    const GstMessagePtr end(gst_bus_timed_pop_filtered(
        bus.get(), 60 * GST_SECOND,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    EXPECT_TRUE(end && GST_MESSAGE_TYPE(end.get()) == GST_MESSAGE_EOS) << "encoding failed";
    // The images were only the recording's material.
    for (const auto& entry : fs::directory_iterator(directory_))
      if (entry.path().extension() == ".png") fs::remove(entry.path());
    return path;
  }

  std::string OutputPath() const { return (directory_ / "track.csv").string(); }

  // Runs the replay as the command line would; the rows land in `rows_`.
  int Replay(std::vector<std::string> arguments) {
    const std::string output = OutputPath();
    arguments.insert(arguments.begin(), "--headless");
    arguments.push_back("--output");
    arguments.push_back(output);
    std::string error;
    const auto options = ParseProgramOptions(arguments, error);
    EXPECT_TRUE(options) << error;
    if (!options) return -1;
    std::ostringstream errors;
    const int status = RunHeadlessReplay(*options, errors);
    errors_ = errors.str();
    std::ifstream in(output);
    std::string line;
    lines_.clear();
    rows_.clear();
    while (std::getline(in, line)) lines_.push_back(line);
    for (std::size_t i = 1; i < lines_.size(); ++i) {
      Row row{};
      char mode[16] = {};
      char density[64] = {};
      const int fields = std::sscanf(lines_[i].c_str(), "%ld,%15[a-z],%d,%d,%d,%d,%d,%d,%d,%63s",
                                     &row.frame, mode, &row.left, &row.top, &row.right, &row.bottom,
                                     &row.cx, &row.cy, &row.radius, density);
      EXPECT_EQ(fields, 10) << lines_[i];
      row.mode = mode;
      row.density = density;
      rows_.push_back(row);
    }
    return status;
  }

  fs::path directory_;
  std::string errors_;
  std::vector<std::string> lines_;
  std::vector<Row> rows_;
};

std::uint8_t Texture(std::int32_t x, std::int32_t y) {
  std::uint32_t h =
      static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<std::uint8_t>(h);
}

std::string SelectEvent(std::int64_t frame, std::int32_t l, std::int32_t t, std::int32_t r,
                        std::int32_t b) {
  return std::to_string(frame) + ":select:" + std::to_string(l) + "," + std::to_string(t) + "," +
         std::to_string(r) + "," + std::to_string(b);
}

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
      WriteFile((directory_ / name).string(),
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
  EXPECT_EQ(FilesLeft(), sources) << "a temporary file was left behind";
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
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(Replay({"--source", pattern}), 0) << errors_;
  EXPECT_EQ(rows_.size(), 2u);
  EXPECT_EQ(FilesLeft(), expected);
}

TEST_F(ReplayTest, AMissingRecordingIsRefused) {
  for (const std::string& source :
       {(directory_ / "none%03d.png").string(), (directory_ / "none.webm").string()}) {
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
