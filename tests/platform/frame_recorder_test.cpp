// Lossless recording: what is recorded reads back byte for byte, at its times; a frame that
// finds no room is left out, counted, and the user is told once.
#include "platform/frame_recorder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gst/gst.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/frame_geometry.h"
#include "platform/capture_test_support.h"
#include "platform/gst_support.h"
#include "platform/gst_video_capture.h"

namespace vantrel::testing {
namespace {

// A frame whose every byte depends on the frame's index and its position.
std::vector<std::uint8_t> NumberedFrame(std::uint32_t index) {
  std::vector<std::uint8_t> frame(FrameBytes);
  std::uint32_t state = index * 2654435761u + 12345u;
  for (std::uint8_t& byte : frame) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return frame;
}

// Frames that are slow to encode and quick to make: one noisy picture, with the index in its
// first bytes.
std::vector<std::uint8_t> NoisyFrame(std::uint32_t index) {
  static const std::vector<std::uint8_t> noise = NumberedFrame(0);
  std::vector<std::uint8_t> frame = noise;
  for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = (index >> (8 * i)) & 0xff;
  return frame;
}

std::int64_t FrameTime(std::int64_t index) { return index * 1000000000 / 240; }

// The recording's frames as the capture layer delivers them, with their times.
struct ReadBack {
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<std::int64_t> timestamps;
  std::vector<std::string> errors;
};

ReadBack ReadRecording(const std::string& path, std::size_t frames) {
  CaptureSource source = ParseSourceArgument(path);
  source.live = false;
  auto graph = CreateVideoCapture(source, BuildGeometry);
  std::string error;
  ReadBack read;
  if (error = TextOf(graph->Open()); !error.empty()) {
    read.errors.push_back(error);
    return read;
  }
  CaptureRecorder recorder(*graph, frames);
  if (error = TextOf(graph->Run()); !error.empty()) {
    read.errors.push_back(error);
    return read;
  }
  EXPECT_TRUE(recorder.WaitForEnd());
  read.frames = recorder.Frames();
  read.timestamps = recorder.Timestamps();
  read.errors = recorder.Errors();
  return read;
}

class FrameRecorderTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(FrameRecorderTest, RecordedFramesReadBackByteForByteAtTheirTimes) {
  const std::string path = folder_.Path("session.mkv");
  const std::uint32_t count = 12;
  FrameRecorder recorder(BuildGeometry);
  ASSERT_EQ(recorder.Start(path), std::nullopt);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto frame = NumberedFrame(i);
    ASSERT_TRUE(recorder.Offer(frame.data(), frame.size(), FrameTime(i))) << "frame " << i;
  }
  ASSERT_EQ(recorder.Finish(), std::nullopt);
  EXPECT_EQ(recorder.Recorded(), count);
  EXPECT_EQ(recorder.NotRecorded(), 0u);

  const ReadBack read = ReadRecording(path, count);
  ASSERT_TRUE(read.errors.empty()) << read.errors.front();
  ASSERT_EQ(read.frames.size(), count);
  for (std::uint32_t i = 0; i < count; ++i) {
    EXPECT_TRUE(read.frames[i] == NumberedFrame(i)) << "frame " << i << " differs";
    // To the nanosecond: 1/240 s is no whole number of milliseconds.
    EXPECT_EQ(read.timestamps[i], FrameTime(i)) << "frame " << i;
  }
}

TEST_F(FrameRecorderTest, FramesWithoutRoomAreLeftOutCountedAndToldOnce) {
  constexpr std::uint32_t Kinds = 16;  // different frames, offered in turn
  const std::string path = folder_.Path("burst.mkv");
  FrameRecorder recorder(BuildGeometry);
  std::vector<std::string> told;
  recorder.SetTroubleHandler([&](const std::string& message) { told.push_back(message); });
  ASSERT_EQ(recorder.Start(path), std::nullopt);

  // Offered far faster than any encoder takes them, until some find no room, then a few more.
  // The frames are made beforehand, so that offering is only a copy, even in a slow build.
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::uint32_t i = 0; i < Kinds; ++i) frames.push_back(NoisyFrame(i));
  std::vector<std::uint32_t> taken;
  std::uint32_t offered = 0;
  const std::uint32_t limit = 5000;
  for (std::uint32_t extra = 0; offered < limit && extra < 20; ++offered) {
    const auto& frame = frames[offered % Kinds];
    if (recorder.Offer(frame.data(), frame.size(), FrameTime(offered))) taken.push_back(offered);
    if (recorder.NotRecorded() > 0) ++extra;
  }
  ASSERT_GT(recorder.NotRecorded(), 0u) << "the encoder kept up with " << offered << " frames";
  ASSERT_EQ(recorder.Finish(), std::nullopt);
  EXPECT_EQ(recorder.Recorded(), taken.size());
  EXPECT_EQ(recorder.Recorded() + recorder.NotRecorded(), offered);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told.front().find(path), std::string::npos) << told.front();
  EXPECT_EQ(told.front().find('\n'), std::string::npos);

  const ReadBack read = ReadRecording(path, taken.size());
  ASSERT_TRUE(read.errors.empty()) << read.errors.front();
  ASSERT_EQ(read.frames.size(), taken.size());
  for (std::size_t k = 0; k < taken.size(); ++k) {
    ASSERT_TRUE(read.frames[k] == frames[taken[k] % Kinds]) << "recorded frame " << k;
  }
}

TEST_F(FrameRecorderTest, AFileThatCannotBeCreatedIsRefusedWithItsName) {
  const std::string path = folder_.Path("missing-folder/session.mkv");
  FrameRecorder recorder(BuildGeometry);
  const MaybeFailure failure = recorder.Start(path);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->Text().find(path), std::string::npos) << *failure;
  EXPECT_EQ(failure->Text().find('\n'), std::string::npos) << *failure;
  const auto frame = NumberedFrame(0);
  EXPECT_FALSE(recorder.Offer(frame.data(), frame.size(), 0));
}

// A FIFO whose reader never reads: the encoder's writes stop once the FIFO is full. Finishing
// gives up on them instead of waiting for a write that may never return, and says so.
TEST_F(FrameRecorderTest, AFifoThatNobodyReadsIsGivenUpOnAndTold) {
  // The reader goes away at the end: the write held until then fails instead of ending us.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string path = folder_.Path("stalled.fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  FrameRecorder recorder(BuildGeometry);
  ASSERT_EQ(recorder.StartOnDescriptor(writer, path), std::nullopt);
  // Far more than the FIFO holds (64 KiB), even encoded.
  const std::uint32_t count = 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto frame = NoisyFrame(i);
    ASSERT_TRUE(recorder.Offer(frame.data(), frame.size(), FrameTime(i))) << "frame " << i;
  }
  const MaybeFailure failure = recorder.Finish();
  ASSERT_TRUE(failure);
  const std::string error = failure->Text();
  EXPECT_NE(error.find("The recording " + path + " is incomplete: "), std::string::npos) << error;
  EXPECT_NE(error.find("took nothing more"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_NE(recorder.Failure().find("took nothing more"), std::string::npos) << recorder.Failure();
  EXPECT_EQ(recorder.Recorded(), count);
  ::close(reader);
}

// A load burst on a busy machine: the encoder's output is not taken for as long as ten seconds
// of frames at 30 per second take to come (a FIFO whose reader waits). Every frame waits in
// memory and reaches the file once the output moves again.
TEST_F(FrameRecorderTest, FramesWaitInMemoryWhileTheOutputIsStalled) {
  std::signal(SIGPIPE, SIG_IGN);
  constexpr std::uint32_t BurstFrames = 10 * 30;
  const std::string fifo = folder_.Path("stalled.fifo");
  const std::string copy = folder_.Path("copy.mkv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // Holds under 64 KiB, less than one encoded frame: the encoder's first write waits.
  std::promise<void> release;
  std::thread copier([reader, &copy, go = release.get_future()]() mutable {
    go.wait();
    ::fcntl(reader, F_SETFL, 0);
    std::ofstream out(copy, std::ios::binary);
    char chunk[1 << 16];
    for (ssize_t got; (got = ::read(reader, chunk, sizeof chunk)) > 0;) out.write(chunk, got);
    ::close(reader);
  });
  FrameRecorder recorder(BuildGeometry);
  std::vector<std::string> told;
  recorder.SetTroubleHandler([&](const std::string& message) { told.push_back(message); });
  ASSERT_EQ(recorder.StartOnDescriptor(writer, fifo), std::nullopt);
  constexpr std::uint32_t Kinds = 8;
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::uint32_t i = 0; i < Kinds; ++i) frames.push_back(NumberedFrame(i));
  std::uint32_t taken = 0;
  for (std::uint32_t i = 0; i < BurstFrames; ++i) {
    const auto& frame = frames[i % Kinds];
    if (recorder.Offer(frame.data(), frame.size(), FrameTime(i))) ++taken;
  }
  const std::size_t waiting = recorder.Waiting();
  release.set_value();
  const MaybeFailure finished = recorder.Finish();
  copier.join();
  EXPECT_EQ(taken, BurstFrames) << recorder.NotRecorded() << " left out";
  EXPECT_GE(waiting + 2, std::size_t{BurstFrames}) << "the output was not stalled";
  EXPECT_TRUE(told.empty()) << told.front();
  ASSERT_EQ(finished, std::nullopt);
  EXPECT_EQ(recorder.Recorded(), BurstFrames);
  EXPECT_EQ(recorder.Waiting(), 0u);
  EXPECT_GE(recorder.MostWaiting(), waiting);

  const ReadBack read = ReadRecording(copy, BurstFrames);
  ASSERT_TRUE(read.errors.empty()) << read.errors.front();
  ASSERT_EQ(read.frames.size(), BurstFrames);
  for (std::uint32_t i = 0; i < BurstFrames; ++i)
    ASSERT_TRUE(read.frames[i] == frames[i % Kinds]) << "frame " << i << " differs";
}

// The rate players show is the nominal one, not its inverse: NTSC's 30000/1001 read back from
// the file's caps.
TEST_F(FrameRecorderTest, TheNominalRateReachesTheFilesCaps) {
  struct Case {
    std::int32_t numerator, denominator;
  };
  for (const Case rate : {Case{30000, 1001}, Case{15, 1}}) {
    SCOPED_TRACE(std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator));
    const std::string path = folder_.Path("rate.mkv");
    FrameRecorder recorder(BuildGeometry);
    recorder.SetNominalRate(rate.numerator, rate.denominator);
    ASSERT_EQ(recorder.Start(path), std::nullopt);
    for (std::uint32_t i = 0; i < 3; ++i) {
      const auto frame = NumberedFrame(i);
      ASSERT_TRUE(recorder.Offer(frame.data(), frame.size(), -1));
    }
    ASSERT_EQ(recorder.Finish(), std::nullopt);

    GError* parseError = nullptr;
    GstElement* reading = gst_parse_launch(
        ("filesrc location=\"" + path + "\" ! matroskademux ! fakesink name=sink").c_str(),
        &parseError);
    ASSERT_EQ(parseError, nullptr) << parseError->message;
    ASSERT_NE(gst_element_set_state(reading, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    GstState state = GST_STATE_NULL;
    ASSERT_EQ(gst_element_get_state(reading, &state, nullptr, 20 * GST_SECOND),
              GST_STATE_CHANGE_SUCCESS);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(reading), "sink");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    GstCaps* caps = gst_pad_get_current_caps(pad);
    ASSERT_NE(caps, nullptr);
    gint numerator = 0;
    gint denominator = 0;
    EXPECT_TRUE(gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &numerator,
                                           &denominator));
    EXPECT_EQ(numerator, rate.numerator);
    EXPECT_EQ(denominator, rate.denominator);
    gst_caps_unref(caps);
    gst_object_unref(pad);
    gst_object_unref(sink);
    gst_element_set_state(reading, GST_STATE_NULL);
    gst_object_unref(reading);
  }
}

}  // namespace
}  // namespace vantrel::testing
