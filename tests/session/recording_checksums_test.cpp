// A recording's events keep a checksum of every frame recorded, and its replay compares each
// frame with it: damage inside the file that the decoder cannot see (HuffYUV keeps no checksums
// of its own) is told once, the rows are still written, the exit status stays 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/frame_checksum.h"
#include "app/common/program_options.h"
#include "app/replay/headless_replay.h"
#include "app/windows/session_recording.h"
#include "core/frame_geometry.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_media.h"

namespace vantrel::testing {
namespace {

constexpr int Frames = 8;

std::size_t LineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Frame `index` as the window gets it, BGR top row first: every byte changes from frame to frame.
std::vector<std::uint8_t> Frame(int index) {
  std::vector<std::uint8_t> frame(FrameBytes);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    std::uint32_t h =
        static_cast<std::uint32_t>(i) * 2654435761u + static_cast<std::uint32_t>(index) * 40503u;
    h ^= h >> 15;
    frame[i] = static_cast<std::uint8_t>(h >> (i % 3 == 0 ? 0 : 3));
  }
  return frame;
}

class RecordingChecksumTest : public TestFolderTest {
 protected:
  // The windows' recorder, fed the frames as the window hands them over.
  void Record(const std::string& path) {
    SessionRecording recording(BuildGeometry);
    std::string error;
    ASSERT_EQ(recording.Start(path, /*overwrite=*/false), std::nullopt);
    for (int i = 0; i < Frames; ++i) {
      const std::vector<std::uint8_t> frame = Frame(i);
      recording.FrameArrived(frame.data(), frame.size(), std::int64_t{i} * 33'333'333);
    }
    ASSERT_EQ(recording.Finish(), std::nullopt);
    ASSERT_EQ(recording.Recorded(), static_cast<std::uint64_t>(Frames));
  }

  // The replay as the command line runs it; its rows and FILE.json are read afterwards.
  int Replay(const std::string& recording, const std::string& events) {
    const auto options =
        ParseProgramOptions({"--headless", "--source", recording, "--events", events, "--output",
                             Path("replay.csv"), "--no-progress"});
    EXPECT_TRUE(options) << options.failure();
    if (!options) return -1;
    std::ostringstream out;
    const int status = RunHeadlessReplay(*options, out);
    errors_ = out.str();
    return status;
  }

  std::size_t Rows() const { return LineCount(ReadWholeFile(Path("replay.csv"))) - 1; }
  // FILE.json says that every frame was compared with its checksum and none differed.
  void ExpectEveryFrameCheckedAndNoneDamaged() const {
    EXPECT_TRUE(
        JsonHolds("\"frames_damaged\": 0,\n  \"first_damaged_frame\": null,\n"
                  "  \"frames_checked\": " +
                  std::to_string(Frames) + ","))
        << ReadWholeFile(Path("replay.csv.json"));
  }
  // The events of `recording` as if its session had more frames, which the file lacks: before
  // the recording's frame r, lost.at(r) of them, with checksums of their own. The checksum of
  // the session's frame `altered` (-1: none) does not fit its frame. Returns the events' path.
  std::string EventsWithLostFrames(const std::string& recording,
                                   const std::map<std::int64_t, std::int64_t>& lost,
                                   std::int64_t altered) {
    const std::string events = ReadWholeFile(SessionRecording::EventsPath(recording));
    std::ostringstream shifted;
    std::istringstream lines(events);
    std::int64_t lostSoFar = 0;
    for (std::string line; std::getline(lines, line);) {
      SessionEvent fact;
      if (!ParseSessionEvent(line, fact) || fact.kind != SessionEvent::Kind::Checksum) {
        shifted << line << '\n';
        continue;
      }
      if (const auto gap = lost.find(fact.frame); gap != lost.end()) {
        for (std::int64_t k = 0; k < gap->second; ++k) {
          const std::vector<std::uint8_t> other = Frame(100 + static_cast<int>(lostSoFar + k));
          SessionEvent gone = fact;
          gone.frame = fact.frame + lostSoFar + k;
          gone.checksum = FrameChecksum(other.data(), other.size(), BuildGeometry.RowBytes());
          shifted << FormatSessionEvent(gone) << '\n';
        }
        lostSoFar += gap->second;
      }
      fact.frame += lostSoFar;
      if (fact.frame == altered) fact.checksum = ~fact.checksum;
      shifted << FormatSessionEvent(fact) << '\n';
    }
    const std::string shiftedPath = Path("lost.events");
    std::ofstream(shiftedPath) << shifted.str();
    return shiftedPath;
  }
  bool JsonHolds(const std::string& text) const {
    return ReadWholeFile(Path("replay.csv.json")).find(text) != std::string::npos;
  }

  std::string errors_;
};

// Every frame recorded has its checksum, and the recording's own frames match them: nothing
// is said, every frame was compared.
TEST_F(RecordingChecksumTest, AWholeRecordingMatchesItsChecksums) {
  const std::string path = Path("session.mkv");
  Record(path);
  const std::string events = ReadWholeFile(SessionRecording::EventsPath(path));
  for (int i = 0; i < Frames; ++i)
    EXPECT_NE(events.find("\n" + std::to_string(i) + ":checksum:"), std::string::npos) << events;

  ASSERT_EQ(Replay(path, SessionRecording::EventsPath(path)), 0) << errors_;
  EXPECT_EQ(errors_, "");
  EXPECT_EQ(Rows(), static_cast<std::size_t>(Frames));
  ExpectEveryFrameCheckedAndNoneDamaged();
}

// Bytes altered inside one recorded frame: the decoder gives a wrong picture and says nothing.
// The replay names exactly the frames whose picture is not the one recorded.
TEST_F(RecordingChecksumTest, AFrameAlteredInTheFileIsToldWithItsNumber) {
  const std::string path = Path("session.mkv");
  Record(path);
  DamageBytes(path, std::filesystem::file_size(path) * 11 / 20, 200);

  // The frames that no longer decode to what was recorded, by their place among those that came.
  const std::vector<DecodedFrame> decoded = DecodeVideoFile(path, FrameWidth, FrameHeight);
  ASSERT_EQ(decoded.size(), static_cast<std::size_t>(Frames)) << "the damage lost a frame";
  std::int64_t count = 0;
  std::int64_t first = -1;
  const std::size_t rowBytes = static_cast<std::size_t>(FrameWidth) * 3;
  for (int i = 0; i < Frames; ++i) {
    const std::vector<std::uint8_t> recorded = Frame(i);
    bool same = true;
    for (std::int32_t row = 0; row < FrameHeight && same; ++row) {
      const std::size_t at = static_cast<std::size_t>(row) * rowBytes;
      same = std::memcmp(decoded[i].bgr.data() + at, recorded.data() + at, rowBytes) == 0;
    }
    if (same) continue;
    ++count;
    if (first < 0) first = i;
  }
  ASSERT_GT(count, 0) << "the damage changed no picture";

  ASSERT_EQ(Replay(path, SessionRecording::EventsPath(path)), 0) << errors_;
  EXPECT_EQ(Rows(), static_cast<std::size_t>(Frames));
  const std::string told = std::to_string(count) + (count == 1 ? " frame" : " frames") +
                           " of the source came damaged, the first is frame " +
                           std::to_string(first) + " (";
  EXPECT_EQ(errors_.find("vantrel-" + std::string(GeometryName()) + ": " + told), 0u) << errors_;
  EXPECT_NE(errors_.find("the recording's checksums)"), std::string::npos) << errors_;
  EXPECT_EQ(LineCount(errors_), 1u) << errors_;
  EXPECT_TRUE(JsonHolds("\"frames_damaged\": " + std::to_string(count) + ",\n" +
                        "  \"first_damaged_frame\": " + std::to_string(first) + ","));
  EXPECT_TRUE(JsonHolds("\"exit_status\": 0"));

  // An events file of before the checksums replays as it did: nothing compared.
  std::ofstream(Path("old.events")) << "0:recorded\n";
  ASSERT_EQ(Replay(path, Path("old.events")), 0) << errors_;
  EXPECT_EQ(Rows(), static_cast<std::size_t>(Frames));
  EXPECT_TRUE(JsonHolds("\"frames_checked\": 0,"));
  EXPECT_EQ(errors_.find("the recording's checksums"), std::string::npos) << errors_;
}

// A frame the file lost (a damaged block the demuxer skipped) would put every later frame out
// of step with its checksum: the checks follow the frames instead, and a frame damaged after
// the loss is still named by its row.
TEST_F(RecordingChecksumTest, AFrameTheFileLostPutsNoLaterFrameOutOfStep) {
  const std::string path = Path("session.mkv");
  Record(path);
  // The events of a recording with one more frame after frame 2, which the file lacks; the
  // checksum of the recording's frame `altered` (-1: none) does not fit its frame.
  const auto eventsWithLostFrame = [&](std::int64_t altered) {
    return EventsWithLostFrames(path, {{3, 1}}, altered);
  };

  ASSERT_EQ(Replay(path, eventsWithLostFrame(-1)), 0) << errors_;
  EXPECT_EQ(errors_, "");
  EXPECT_EQ(Rows(), static_cast<std::size_t>(Frames));
  ExpectEveryFrameCheckedAndNoneDamaged();

  // The row after the loss whose checksum does not fit: the recording's frame 7 is row 6.
  ASSERT_EQ(Replay(path, eventsWithLostFrame(7)), 0) << errors_;
  EXPECT_EQ(errors_, "vantrel-" + std::string(GeometryName()) +
                         ": 1 frame of the source came damaged, the first is frame 6 (by the "
                         "recording's checksums): the decoder gave it filled in or wrong, so "
                         "its row may be wrong\n");
}

// Frames lost in several places add up: after gaps of one, one and thirty frames (thirty is as
// far as a frame is looked for), every later frame is still checked against its own checksum.
TEST_F(RecordingChecksumTest, FramesTheFileLostInSeveralPlacesAddUp) {
  const std::string path = Path("session.mkv");
  Record(path);
  ASSERT_EQ(Replay(path, EventsWithLostFrames(path, {{2, 1}, {3, 1}, {4, 30}}, -1)), 0) << errors_;
  EXPECT_EQ(errors_, "");
  EXPECT_EQ(Rows(), static_cast<std::size_t>(Frames));
  ExpectEveryFrameCheckedAndNoneDamaged();
}

}  // namespace
}  // namespace vantrel::testing
