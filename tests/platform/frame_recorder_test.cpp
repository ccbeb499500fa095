// Lossless recording: what is recorded reads back byte for byte, at its times; a frame that
// finds no room is left out, counted, and the user is told once.
#include "platform/frame_recorder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/frame_geometry.h"
#include "platform/capture_test_support.h"
#include "platform/gst_capture_graph.h"

namespace vantrel::testing {
namespace {

// A bottom-up frame whose every byte depends on the frame's index and its position.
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

// The recording's frames as the capture layer delivers them: bottom-up, with their times.
struct ReadBack {
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<std::int64_t> timestamps;
  std::vector<std::string> errors;
};

ReadBack ReadRecording(const std::string& path, std::size_t frames) {
  CaptureSource source = ParseSourceArgument(path);
  source.live = false;
  auto graph = CreateCaptureGraph(source, BuildGeometry);
  std::string error;
  ReadBack read;
  if (!graph->Open(error)) {
    read.errors.push_back(error);
    return read;
  }
  CaptureRecorder recorder(*graph, frames);
  if (!graph->Run(error)) {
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
  std::string error;
  ASSERT_TRUE(recorder.Start(path, error)) << error;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto frame = NumberedFrame(i);
    ASSERT_TRUE(recorder.Offer(frame.data(), frame.size(), FrameTime(i))) << "frame " << i;
  }
  ASSERT_TRUE(recorder.Finish(error)) << error;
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
  std::string error;
  ASSERT_TRUE(recorder.Start(path, error)) << error;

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
  ASSERT_TRUE(recorder.Finish(error)) << error;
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
  std::string error;
  EXPECT_FALSE(recorder.Start(path, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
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
  std::string error;
  ASSERT_TRUE(recorder.StartOnDescriptor(writer, path, error)) << error;
  // Far more than the FIFO holds (64 KiB), even encoded.
  const std::uint32_t count = 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto frame = NoisyFrame(i);
    ASSERT_TRUE(recorder.Offer(frame.data(), frame.size(), FrameTime(i))) << "frame " << i;
  }
  EXPECT_FALSE(recorder.Finish(error));
  EXPECT_NE(error.find("The recording " + path + " is incomplete: "), std::string::npos) << error;
  EXPECT_NE(error.find("took nothing more"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_NE(recorder.Failure().find("took nothing more"), std::string::npos) << recorder.Failure();
  EXPECT_EQ(recorder.Recorded(), count);
  ::close(reader);
}

}  // namespace
}  // namespace vantrel::testing
