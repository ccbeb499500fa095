// Video files made by GStreamer's encoders, played back through the video capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/frame_geometry.h"
#include "platform/capture_test_support.h"
#include "platform/gst_video_capture.h"
#include "tests/support/test_media.h"

namespace vantrel::testing {
namespace {

constexpr int ClipFrames = 10;

// Encodes ClipFrames frames of the SMPTE bars (light on top, dark at the bottom left), or of
// another test pattern.
void MakeClip(const std::string& encoding, const std::string& path,
              const std::string& pattern = "smpte") {
  std::string error;
  ASSERT_TRUE(
      MakeTestClip(TestClip(ClipFrames, FrameWidth, FrameHeight).Pattern(pattern).Format("I420"),
                   encoding, path, error))
      << error;
}

std::unique_ptr<VideoCapture> OpenFile(const std::string& path, bool live, std::string& error) {
  CaptureSource source = ParseSourceArgument(path);
  source.live = live;
  auto graph = CreateVideoCapture(source, BuildGeometry);
  error = TextOf(graph->Open());
  return graph;
}

// A file through the video capture, with a recorder on it from before the start; the recorder
// goes first.
struct PlayedFile {
  std::unique_ptr<VideoCapture> graph;
  std::optional<CaptureRecorder> recorder;
};

// Opens `path` and starts it with a recorder on it.
void Play(const std::string& path, bool live, PlayedFile& file) {
  std::string error;
  file.graph = OpenFile(path, live, error);
  ASSERT_TRUE(error.empty()) << error;
  file.recorder.emplace(*file.graph);
  ASSERT_EQ(file.graph->Run(), std::nullopt);
}

int Brightness(const std::uint8_t* pixel) { return pixel[0] + pixel[1] + pixel[2]; }

struct ClipCase {
  const char* name;
  const char* encoding;
  const char* fileName;
};

class VideoFileTest : public ::testing::TestWithParam<ClipCase> {
 protected:
  TempFolder folder_;
};

TEST_P(VideoFileTest, ReplaysEveryFrameAtTheDecodedSize) {
  const std::string path = folder_.Path(GetParam().fileName);
  MakeClip(GetParam().encoding, path);
  std::string error;
  auto graph = OpenFile(path, false, error);
  ASSERT_TRUE(error.empty()) << error;
  CaptureRecorder recorder(*graph);
  ASSERT_NO_FATAL_FAILURE(RunToTheEndAtTheBuildSize(*graph, recorder));
  EXPECT_EQ(recorder.WrongLengths(), 0);
  const auto timestamps = recorder.Timestamps();
  ASSERT_EQ(timestamps.size(), static_cast<std::size_t>(ClipFrames));
  for (std::size_t i = 1; i < timestamps.size(); ++i) EXPECT_GT(timestamps[i], timestamps[i - 1]);

  // Top row first: the light top of the bars comes before their dark bottom-left corner.
  const std::vector<std::uint8_t> frame = recorder.Frames().front();
  const std::uint8_t* topLeft = &frame[0];
  const std::uint8_t* bottomLeft =
      &frame[static_cast<std::size_t>((FrameHeight - 1) * FrameRowBytes)];
  EXPECT_GT(Brightness(topLeft), Brightness(bottomLeft) + 150);
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoFileTest,
                         ::testing::Values(ClipCase{"WebmVp8", "vp8enc ! webmmux", "clip.webm"},
                                           ClipCase{"AviMpeg4", "avenc_mpeg4 ! avimux",
                                                    "clip.avi"}),
                         [](const auto& entry) { return std::string(entry.param.name); });

TEST(VideoFileLiveTest, PlaysToTheEndAtItsOwnRate) {
  TempFolder folder;
  const std::string path = folder.Path("clip.webm");
  MakeClip("vp8enc ! webmmux", path);
  PlayedFile file;
  ASSERT_NO_FATAL_FAILURE(Play(path, true, file));
  ASSERT_TRUE(file.recorder->WaitForEnd());
  EXPECT_EQ(file.recorder->EndsOfStream(), 1);
  const auto timestamps = file.recorder->Timestamps();
  ASSERT_FALSE(timestamps.empty());
  for (std::size_t i = 1; i < timestamps.size(); ++i) EXPECT_GT(timestamps[i], timestamps[i - 1]);
}

// The stream's timing as the file tells it: its own rate (not the default 30) and its length,
// known once read; kept after the graph stopped.
TEST(VideoFileTimingTest, TheRateAndLengthAreTheFilesOwn) {
  TempFolder folder;
  const std::string path = folder.Path("clip.mkv");
  std::string error;
  ASSERT_TRUE(MakeTestClip(TestClip(ClipFrames, FrameWidth, FrameHeight).Rate("25/2"),
                           "videoconvert ! avenc_ffv1 ! matroskamux", path, error))
      << error;

  auto graph = OpenFile(path, false, error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(graph->Timing().rateNumerator, 0) << "nothing is known before the start";
  CaptureRecorder recorder(*graph);
  ASSERT_EQ(graph->Run(), std::nullopt);
  ASSERT_TRUE(recorder.WaitForEnd());
  graph->Stop();
  const StreamTiming timing = graph->Timing();
  EXPECT_EQ(timing.rateNumerator, 25);
  EXPECT_EQ(timing.rateDenominator, 2);
  EXPECT_EQ(timing.durationNs, std::int64_t{ClipFrames} * 80'000'000);
}

// Matroska written as a stream (to a pipe, say) has no length in its header: the demuxer's first
// guess, from where the file ends, falls short of the last frame, and its length is known once
// read to the end. That later length is the one kept.
TEST(VideoFileTimingTest, ALengthLearntByReadingToTheEndIsKept) {
  TempFolder folder;
  const std::string path = folder.Path("stream.mkv");
  MakeClip("avenc_ffv1 ! matroskamux streamable=true", path);
  PlayedFile file;
  ASSERT_NO_FATAL_FAILURE(Play(path, false, file));
  ASSERT_TRUE(file.recorder->WaitForEnd());
  file.graph->Stop();
  EXPECT_EQ(file.recorder->Timestamps().size(), static_cast<std::size_t>(ClipFrames));
  EXPECT_EQ(file.graph->Timing().durationNs, std::int64_t{ClipFrames} * 1'000'000'000 / 30);
}

// A file whose header promises video but that holds no frame: the start completes without a
// size (the windows then say 0 x 0), and the end of the stream follows.
TEST(VideoFileNoFramesTest, ConnectsWithoutASizeAndEnds) {
  TempFolder folder;
  const std::string full = folder.Path("full.webm");
  MakeClip("vp8enc ! webmmux", full);
  std::ifstream in(full, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const std::size_t firstCluster = bytes.find("\x1f\x43\xb6\x75");
  ASSERT_NE(firstCluster, std::string::npos);
  const std::string path = folder.Path("noframes.webm");
  std::ofstream(path, std::ios::binary) << bytes.substr(0, firstCluster);

  PlayedFile file;
  ASSERT_NO_FATAL_FAILURE(Play(path, false, file));
  const auto [width, height] = file.graph->ConnectedSize();
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  ASSERT_TRUE(file.recorder->WaitForEnd());
  EXPECT_TRUE(file.recorder->Timestamps().empty());
}

// The frames of `path` as GStreamer's converter makes three-byte BGR of them, rows packed like a
// delivered frame's.
std::vector<std::vector<std::uint8_t>> ConvertedToBgr(const std::string& path) {
  std::vector<std::vector<std::uint8_t>> frames;
  // Delivered frames are packed rows, top row first, as the decoder's are.
  static_assert(FrameRowBytes == 3 * FrameWidth);
  for (DecodedFrame& decoded :
       DecodeVideoFile(path, FrameWidth, FrameHeight, "videoconvert dither=0")) {
    frames.push_back(std::move(decoded.bgr));
  }
  return frames;
}

// Decoded 4:2:0 frames may reach the handler by another route than a plain conversion to BGR;
// the colours must not change on the way. Noise puts a different colour in every pixel.
TEST_P(VideoFileTest, DeliversTheConvertersBgrBytesExactly) {
  const std::string path = folder_.Path(GetParam().fileName);
  MakeClip(GetParam().encoding, path, "snow");
  const auto expected = ConvertedToBgr(path);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(ClipFrames));
  PlayedFile file;
  ASSERT_NO_FATAL_FAILURE(Play(path, false, file));
  ASSERT_TRUE(file.recorder->WaitForEnd());
  const auto frames = file.recorder->Frames();
  ASSERT_EQ(frames.size(), expected.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_TRUE(frames[i] == expected[i]) << "frame " << i << " differs";
  }
}

struct BadFileCase {
  const char* name;
  const char* contents;  // nullptr: the file does not exist
  const char* reason;
};

class BadVideoFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadVideoFileTest, FailsToOpenWithOneLineNamingTheFile) {
  TempFolder folder;
  const std::string path = folder.Path("clip.mp4");
  if (GetParam().contents != nullptr) {
    const std::string text = GetParam().contents;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  std::string error;
  auto graph = OpenFile(path, false, error);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_TRUE(graph->OfferedFormats().empty());
  error = TextOf(graph->Run());
  EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadVideoFileTest,
    ::testing::Values(BadFileCase{"Missing", nullptr, "cannot be opened"},
                      BadFileCase{"NotAVideo", "just some text, no video in here\n", "cannot"}),
    [](const auto& entry) { return std::string(entry.param.name); });

}  // namespace
}  // namespace vantrel::testing
