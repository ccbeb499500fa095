// Image sequences through the whole video capture, replayed: nothing dropped, pixel-exact.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <mutex>

#include "core/frame_geometry.h"
#include "platform/capture_test_support.h"
#include "platform/gst_video_capture.h"
#include "platform/png_writer.h"
#include "tests/support/test_media.h"

namespace vantrel::testing {
namespace {

// Fixture for replaying numbered PNG files from a temporary folder. The files have to exist before
// OpenReplay, since opening fails without image 0. A CaptureRecorder is then attached before Run,
// so that it is there for the first frame.
class ImageSequenceTest : public ::testing::Test {
 protected:
  std::string Pattern() const { return folder_.Path("img_%05d.png"); }
  // Has to use the same number format as Pattern, or the capture would look for other files than
  // the tests write. Index 2 gives img_00002.png.
  std::string FileName(int index) const {
    char name[32];
    std::snprintf(name, sizeof name, "img_%05d.png", index);
    return folder_.Path(name);
  }

  // Writes image `index` of the build's size and returns its picture.
  std::vector<std::uint8_t> WriteImage(int index, PngColour colour = PngColour::Rgb,
                                       std::int32_t width = FrameWidth,
                                       std::int32_t height = FrameHeight, bool interlaced = false) {
    // The seed differs for each index, so a repeated or swapped frame cannot pass for the expected
    // one.
    auto pixels = PatternPixels(width, height, ChannelCount(colour), index + 1);
    WriteFile(FileName(index), EncodePng(width, height, colour, pixels, interlaced));
    return pixels;
  }

  // Writes images 0 to `last` of the build's size, but image `odd` through `writeOdd`, which is
  // given its file name.
  void WriteImagesBut(int last, int odd, const std::function<void(const std::string&)>& writeOdd) {
    // Good images replace whatever an earlier round left in the folder. For the odd index nothing
    // is written here, so writeOdd also has to deal with a file that is already there.
    for (int i = 0; i <= last; ++i) {
      if (i == odd) {
        writeOdd(FileName(i));
      } else {
        WriteImage(i);
      }
    }
  }

  // Opens the capture on the folder's pattern. A failed opening is recorded with EXPECT, because
  // ASSERT cannot be used in a function that returns a value; the graph is returned either way.
  std::unique_ptr<VideoCapture> OpenReplay(FrameRate rate = {30, 1}) {
    CaptureSource source;
    source.kind = CaptureSource::Kind::ImageSequence;
    source.path = Pattern();
    source.rate = rate;
    source.live = false;
    auto graph = CreateVideoCapture(source, BuildGeometry);
    std::string error;
    EXPECT_EQ(graph->Open(), std::nullopt);
    return graph;
  }

  // Returns void because ASSERT_EQ needs it. A failure here leaves only this helper, and the
  // calling test goes on to its next line.
  static void Run(VideoCapture& graph) {
    std::string error;
    ASSERT_EQ(graph.Run(), std::nullopt);
  }

  TempFolder folder_;
};

struct LayoutCase {
  const char* name;
  PngColour colour;
  bool interlaced;
};

class ImageSequenceLayoutTest : public ImageSequenceTest,
                                public ::testing::WithParamInterface<LayoutCase> {};

// Three images suffice to cover both decoding threads. The pictures are kept in memory as they
// were encoded, and each frame is compared with the picture of the same index.
TEST_P(ImageSequenceLayoutTest, DeliversThePixelsExactlyBottomRowFirst) {
  const PngColour colour = GetParam().colour;
  std::vector<std::vector<std::uint8_t>> pictures;
  for (int i = 0; i < 3; ++i) {
    pictures.push_back(WriteImage(i, colour, FrameWidth, FrameHeight, GetParam().interlaced));
  }
  auto graph = OpenReplay();
  CaptureRecorder recorder(*graph);
  // Without this wrapper a fatal failure inside the helper would not stop the test, and the
  // comparisons below would run on incomplete frames.
  ASSERT_NO_FATAL_FAILURE(RunToTheEndAtTheBuildSize(*graph, recorder));
  const auto frames = recorder.Frames();
  // Fatal, because the loop uses the frame index to read from pictures.
  ASSERT_EQ(frames.size(), pictures.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // ExpectedBgr brings each layout to three bytes a pixel: grey is repeated, a palette index is
    // looked up and alpha is dropped.
    EXPECT_TRUE(frames[i] == ExpectedBgr(FrameWidth, FrameHeight, colour, pictures[i]))
        << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImageSequenceLayoutTest,
                         ::testing::Values(LayoutCase{"Rgb", PngColour::Rgb, false},
                                           LayoutCase{"Rgba", PngColour::Rgba, false},
                                           LayoutCase{"Grey", PngColour::Grey, false},
                                           LayoutCase{"Palette", PngColour::Palette, false},
                                           LayoutCase{"RgbInterlaced", PngColour::Rgb, true}),
                         [](const auto& entry) { return std::string(entry.param.name); });

// Expected times in nanoseconds for one rate. The length of the list also sets how many images are
// written.
struct TimingCase {
  FrameRate rate;
  std::vector<std::int64_t> timestamps;
};

class ImageSequenceTimingTest : public ImageSequenceTest,
                                public ::testing::WithParamInterface<TimingCase> {};

// Each time has to be computed from the index, not by adding up a rounded frame duration. At
// 30000/1001 one frame lasts 33,366,666.67 ns, so frame 3 is at 100,100,000; three durations
// rounded down would give 100,099,998.
TEST_P(ImageSequenceTimingTest, FrameIIsAtIOverRateRoundedDown) {
  const TimingCase& c = GetParam();
  for (int i = 0; i < static_cast<int>(c.timestamps.size()); ++i) WriteImage(i);
  auto graph = OpenReplay(c.rate);
  CaptureRecorder recorder(*graph);
  Run(*graph);
  ASSERT_TRUE(recorder.WaitForEnd());
  EXPECT_EQ(recorder.Timestamps(), c.timestamps);
}

// The test name holds only the numerator, so another rate with numerator 30 or 30000 would need a
// different naming scheme to stay unique.
INSTANTIATE_TEST_SUITE_P(
    Rates, ImageSequenceTimingTest,
    ::testing::Values(TimingCase{{30, 1}, {0, 33'333'333, 66'666'666, 100'000'000, 133'333'333}},
                      TimingCase{{30000, 1001},
                                 {0, 33'366'666, 66'733'333, 100'100'000, 133'466'666}}),
    [](const auto& entry) { return "Rate" + std::to_string(entry.param.rate.numerator); });

// Files from GStreamer's own encoder (compressed, with row filters) pass the checks.
TEST_F(ImageSequenceTest, ReadsImagesFromAnotherEncoder) {
  std::string error;
  // multifilesink counts from 0 and fills in the same pattern as FileName, so the replay finds its
  // files without renaming. Their pixels are not compared, as the test has no copy of the source
  // pictures.
  ASSERT_TRUE(
      RunPipeline(TestClipSource(TestClip(3, FrameWidth, FrameHeight).Pattern("ball").Rate("")) +
                      " ! pngenc ! multifilesink location=\"" + Pattern() + "\"",
                  error))
      << error;

  auto graph = OpenReplay();
  CaptureRecorder recorder(*graph);
  Run(*graph);
  ASSERT_TRUE(recorder.WaitForEnd());
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(recorder.Errors().empty()) << recorder.Errors().front();
  EXPECT_EQ(recorder.Timestamps().size(), 3u);
}

// Images are decoded two at a time, alternately by the source's thread and by a lookahead, so
// the gap is tried at a position of each.
TEST_F(ImageSequenceTest, EndsAtTheFirstMissingNumber) {
  for (const int missing : {3, 2}) {
    SCOPED_TRACE("missing image " + std::to_string(missing));
    // The second round reuses the folder of the first, where image 2 was written. It has to be
    // deleted, or there would be no gap at 2; in the first round there is no image 3 yet and the
    // removal does nothing.
    WriteImagesBut(4, missing, [](const std::string& name) { std::remove(name.c_str()); });
    auto graph = OpenReplay();
    CaptureRecorder recorder(*graph);
    Run(*graph);
    ASSERT_TRUE(recorder.WaitForEnd());
    // Numbers start at 0, so a gap at 3 leaves frames 0, 1 and 2. Image 4 exists but must not be
    // reached.
    EXPECT_EQ(recorder.Timestamps().size(), static_cast<std::size_t>(missing));
    // A gap counts as the normal end of the sequence, unlike a damaged file, which gives an error
    // and no end of stream.
    EXPECT_EQ(recorder.EndsOfStream(), 1);
    EXPECT_TRUE(recorder.Errors().empty());
  }
}

// Builds the bytes of one bad file. Being a function, it does its encoding when the test runs and
// not while the cases are registered.
struct DamageCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> contents;
};

class DamagedImageTest : public ImageSequenceTest,
                         public ::testing::WithParamInterface<DamageCase> {};

// The images before the bad one arrive, then one error names the file; nothing is skipped
// silently. The bad image is tried where the source's thread decodes it and where the
// lookahead does.
TEST_P(DamagedImageTest, ReportsTheFileOnceAfterTheFramesBeforeIt) {
  for (const int bad : {2, 1}) {
    SCOPED_TRACE("bad image " + std::to_string(bad));
    // In the second round image 2 is overwritten with a good picture, so image 1 is the only bad
    // one left.
    WriteImagesBut(3, bad,
                   [this](const std::string& name) { WriteFile(name, GetParam().contents()); });
    auto graph = OpenReplay();
    CaptureRecorder recorder(*graph);
    Run(*graph);
    ASSERT_TRUE(recorder.WaitForEnd());
    EXPECT_EQ(recorder.Timestamps().size(), static_cast<std::size_t>(bad));
    const auto errors = recorder.Errors();
    // Fatal, because the lines below read errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(FileName(bad)), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].find('\n'), std::string::npos) << errors[0];
    // The error takes the place of the end of stream, so WaitForEnd has to return for either of
    // them.
    EXPECT_EQ(recorder.EndsOfStream(), 0);
    graph->Stop();
    // Stopping a graph that has already failed and been stopped must do no harm.
    graph->Stop();
  }
}

std::vector<std::uint8_t> GoodImage() {
  return EncodePng(FrameWidth, FrameHeight, PngColour::Rgb,
                   PatternPixels(FrameWidth, FrameHeight, 3, 99));
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedImageTest,
    ::testing::Values(DamageCase{"Truncated",
                                 [] {
                                   auto file = GoodImage();
                                   // Keeps the first half, so the signature and header are still
                                   // whole and the image data breaks off.
                                   file.erase(
                                       file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2),
                                       file.end());
                                   return file;
                                 }},
                      DamageCase{"ChecksumMismatch",
                                 [] {
                                   auto file = GoodImage();
                                   // One changed bit leaves the file's length as it was, so only a
                                   // check of the contents can find it.
                                   file[file.size() / 2] ^= 0x01;
                                   return file;
                                 }},
                      DamageCase{"NotAPng",
                                 [] {
                                   const std::string text = "not an image";
                                   return std::vector<std::uint8_t>(text.begin(), text.end());
                                 }},
                      DamageCase{"BrokenImageData",
                                 [] { return EncodePngWithBrokenStream(FrameWidth, FrameHeight); }},
                      DamageCase{"MissingRows",
                                 [] { return EncodePngWithMissingRows(FrameWidth, FrameHeight); }}),
    [](const auto& entry) { return std::string(entry.param.name); });

// An image of another size part-way is no damage: its frame goes to the other-size handler,
// with the size from its caps and its time, and the images around it as usual. 240 x 320 has
// the byte count of 320 x 240 and must not pass for it.
TEST_F(ImageSequenceTest, AnImageOfAnotherSizeGoesToTheOtherSizeHandler) {
  for (const int i : {0, 1, 3}) WriteImage(i);
  WriteImage(2, PngColour::Rgb, FrameHeight, FrameWidth);
  auto graph = OpenReplay();
  struct OtherSize {
    std::int32_t width, height;
    std::int64_t time;
  };
  // Guards otherSizes, since the handler may run on a thread of the capture while the test's own
  // thread waits.
  std::mutex mutex;
  std::vector<OtherSize> otherSizes;
  CaptureRecorder recorder(*graph);
  graph->SetOtherSizeFrameHandler([&](std::int32_t width, std::int32_t height, std::int64_t time) {
    std::lock_guard lock(mutex);
    otherSizes.push_back({width, height, time});
  });
  Run(*graph);
  ASSERT_TRUE(recorder.WaitForEnd());
  EXPECT_TRUE(recorder.Errors().empty());
  // Image 2 is missing from the ordinary frames but keeps its place in time: image 3 arrives at
  // 100,000,000 and does not move up to 66,666,666.
  EXPECT_EQ(recorder.Timestamps(), (std::vector<std::int64_t>{0, 33'333'333, 100'000'000}));
  EXPECT_EQ(recorder.WrongLengths(), 0);
  // The handler refers to mutex and otherSizes, which are declared after graph and so are
  // destroyed before it. Clearing it here keeps the graph from holding a handler with dangling
  // references.
  graph->SetOtherSizeFrameHandler({});
  std::lock_guard lock(mutex);
  ASSERT_EQ(otherSizes.size(), 1u);
  EXPECT_EQ(otherSizes[0].width, FrameHeight);
  EXPECT_EQ(otherSizes[0].height, FrameWidth);
  EXPECT_EQ(otherSizes[0].time, 66'666'666);
}

TEST_F(ImageSequenceTest, MissingFirstImageFailsToOpenNamingTheFile) {
  // Only image 1 exists. A sequence has to start at 0, so the search must not move on to the first
  // number it finds.
  WriteImage(1);
  // OpenReplay is not used here because it expects the opening to succeed.
  CaptureSource source = ParseSourceArgument(Pattern());
  auto graph = CreateVideoCapture(source, BuildGeometry);
  std::string error;
  error = TextOf(graph->Open());
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error.find(FileName(0)), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_TRUE(graph->OfferedFormats().empty());
}

// 321 x 240 BGR has padded rows (stride 964) and is not the build's size: the graph connects
// at that size and says so, and no frame reaches the handler.
TEST_F(ImageSequenceTest, OtherSizeIsReportedAndNotDelivered) {
  for (int i = 0; i < 2; ++i) WriteImage(i, PngColour::Rgb, 321, 240);
  auto graph = OpenReplay();
  ASSERT_EQ(graph->OfferedFormats().size(), 1u);
  EXPECT_EQ(graph->OfferedFormats()[0].width, 321);
  EXPECT_EQ(graph->OfferedFormats()[0].height, 240);
  // The offered format is known once the graph is open, but the connected size stays 0 x 0 until
  // it runs and returns to that after Stop.
  EXPECT_EQ(graph->ConnectedSize(), (FrameSize{0, 0}));
  CaptureRecorder recorder(*graph);
  Run(*graph);
  EXPECT_EQ(graph->ConnectedSize(), (FrameSize{321, 240}));
  ASSERT_TRUE(recorder.WaitForEnd());
  EXPECT_EQ(recorder.EndsOfStream(), 1);
  // The stream still runs to its normal end; only the delivery of frames is held back.
  EXPECT_TRUE(recorder.Timestamps().empty());
  graph->Stop();
  EXPECT_EQ(graph->ConnectedSize(), (FrameSize{0, 0}));
}

}  // namespace
}  // namespace vantrel::testing
