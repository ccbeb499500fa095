// Frame sizes read from the headers of files that GStreamer's encoders and muxers made.
#include "platform/video_file_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gst_support.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_media.h"

namespace vantrel::testing {
namespace {

class VideoFileProbeTest : public TestFolderTest {
 protected:
  void SetUp() override {
    TestFolderTest::SetUp();
    std::string error;
    ASSERT_TRUE(EnsureGstreamer(error)) << error;
  }

  // Runs `description` (a gst-launch pipeline ending in a muxer) into the file `name`.
  std::string Make(const std::string& name, const std::string& description) {
    const std::string path = Path(name);
    std::string error;
    EXPECT_TRUE(RunPipeline(description + " ! filesink location=\"" + path + "\"", error)) << error;
    return path;
  }
};

std::string Video(int width, int height) {
  return TestClipSource(TestClip(5, width, height).Format("I420"));
}

struct SizedCase {
  const char* name;
  const char* encoding;
  int width;
  int height;
};

class VideoFileProbeSizeTest : public VideoFileProbeTest,
                               public ::testing::WithParamInterface<SizedCase> {};

// Sizes other than either build's, and odd ones, so that nothing can be assumed.
TEST_P(VideoFileProbeSizeTest, ReadsTheSizeOfTheVideoStream) {
  const SizedCase& clip = GetParam();
  const std::string path =
      Make("clip", Video(clip.width, clip.height) + " ! " + std::string(clip.encoding));
  const auto size = ProbeVideoFrameSize(path);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, clip.width);
  EXPECT_EQ(size->height, clip.height);
}

INSTANTIATE_TEST_SUITE_P(
    Files, VideoFileProbeSizeTest,
    ::testing::Values(SizedCase{"WebmVp8", "vp8enc ! webmmux", 176, 144},
                      SizedCase{"AviMpeg4", "avenc_mpeg4 ! avimux", 352, 288},
                      SizedCase{"AviRawBgr", "videoconvert ! video/x-raw,format=BGR ! avimux", 66,
                                50}),
    [](const auto& entry) { return std::string(entry.param.name); });

// A sound track beside the video is passed over.
TEST_F(VideoFileProbeTest, ReadsTheVideoOfAFileWithSound) {
  const std::string path =
      Make("both.mkv", "audiotestsrc num-buffers=5 ! vorbisenc ! mux.audio_0 " + Video(96, 64) +
                           " ! vp8enc ! mux.video_0 matroskamux name=mux");
  const auto size = ProbeVideoFrameSize(path);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 96);
  EXPECT_EQ(size->height, 64);
}

// Whenever the headers cannot tell, the answer is empty (the full discovery then explains).
TEST_F(VideoFileProbeTest, CannotTellWithoutAVideoStreamOrReadableHeaders) {
  {
    std::ofstream text(Path("notes.webm"));
    text << "just some text, no video in here\n";
  }
  const std::string audio = Make("sound.ogg", "audiotestsrc num-buffers=5 ! vorbisenc ! oggmux");
  const std::string picture = Make("still.mkv", Video(64, 48) + " ! jpegenc ! matroskamux");
  EXPECT_FALSE(ProbeVideoFrameSize(Path("absent.webm")).has_value());
  EXPECT_FALSE(ProbeVideoFrameSize(Path("notes.webm")).has_value());
  EXPECT_FALSE(ProbeVideoFrameSize(folder_.string()).has_value());
  EXPECT_FALSE(ProbeVideoFrameSize(audio).has_value());
  EXPECT_FALSE(ProbeVideoFrameSize(picture).has_value());
}

// A file cut short inside its first frames still has its headers: the size is known, and what
// is wrong with the frames shows when they are decoded.
TEST_F(VideoFileProbeTest, ReadsTheHeadersOfAFileCutShort) {
  const std::string full = Make("full.webm", Video(128, 96) + " ! vp8enc ! webmmux");
  std::ifstream in(full, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const std::size_t firstCluster = bytes.find("\x1f\x43\xb6\x75");
  ASSERT_NE(firstCluster, std::string::npos);
  const std::string path = Path("cut.webm");
  std::ofstream(path, std::ios::binary) << bytes.substr(0, firstCluster + 20);
  const auto size = ProbeVideoFrameSize(path);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 128);
  EXPECT_EQ(size->height, 96);
}

}  // namespace
}  // namespace vantrel::testing
