// Where --record writes: an existing recording is refused unless it may be replaced, and then it
// stays whole until the new one is finished; a link is written through; a FIFO and a device are
// written straight with no events file beside them; a failed write is named as such in the
// summary, not as an encoder that could not keep up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/windows/session_recording.h"
#include "core/frame_geometry.h"
#include "tests/support/test_folder.h"
#include "ui/session_status.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// Matroska files start with the EBML header's identifier.
bool IsMatroska(const std::string& bytes) {
  return bytes.size() > 4 && bytes.compare(0, 4, "\x1a\x45\xdf\xa3") == 0;
}

class RecordingTargetTest : public TestFolderTest {
 protected:
  static void Offer(SessionRecording& recording, int frames) {
    const std::vector<std::uint8_t> frame(FrameBytes, 90);
    for (int i = 0; i < frames; ++i)
      recording.FrameArrived(frame.data(), frame.size(), std::int64_t{i} * 33333333);
  }

  static void WriteOld(const std::string& path) { std::ofstream(path) << "old recording"; }
};

TEST_F(RecordingTargetTest, AnExistingRecordingIsRefusedWithoutOverwrite) {
  const std::string path = Path("session.mkv");
  WriteOld(path);
  SessionRecording recording(BuildGeometry);
  const MaybeFailure failure = recording.Start(path, /*overwrite=*/false);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->Text(), "Cannot record to " + path +
                                 ": the file exists already (--overwrite replaces it once the new "
                                 "recording is finished)");
  EXPECT_EQ(ReadWholeFile(path), "old recording");
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{"session.mkv"});
}

// With --overwrite, through a link too: the old recording stays whole while the new one is
// made, and the link stays a link.
TEST_F(RecordingTargetTest, OverwriteReplacesTheRecordingOnceTheNewOneIsFinished) {
  fs::create_directories(folder_ / "store");
  WriteOld(Path("store/session.mkv"));
  fs::create_symlink("store/session.mkv", folder_ / "link.mkv");
  for (const char* name : {"store/session.mkv", "link.mkv"}) {
    SCOPED_TRACE(name);
    WriteOld(Path("store/session.mkv"));
    SessionRecording recording(BuildGeometry);
    ASSERT_EQ(recording.Start(Path(name), /*overwrite=*/true), std::nullopt);
    Offer(recording, 5);
    EXPECT_EQ(ReadWholeFile(Path("store/session.mkv")), "old recording");
    ASSERT_EQ(recording.Finish(), std::nullopt);
    EXPECT_TRUE(IsMatroska(ReadWholeFile(Path("store/session.mkv"))));
    EXPECT_TRUE(fs::exists(Path(std::string(name) + ".events")));
  }
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.mkv"));
  std::vector<std::string> stored;
  for (const auto& entry : fs::directory_iterator(folder_ / "store"))
    stored.push_back(entry.path().filename().string());
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::string>{"session.mkv", "session.mkv.events"}));
}

// A session closed before its first frame: no recording of no frame, no events file, no
// temporary file, and an earlier recording that --overwrite would have replaced stays whole.
TEST_F(RecordingTargetTest, ARecordingWithoutAFrameIsNotKept) {
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "over an earlier recording" : "alone");
    const std::string path = Path("session.mkv");
    if (earlier) {
      WriteOld(path);
      std::ofstream(SessionRecording::EventsPath(path)) << "old events";
    }
    SessionRecording recording(BuildGeometry);
    ASSERT_EQ(recording.Start(path, /*overwrite=*/earlier), std::nullopt);
    EXPECT_EQ(recording.Finish(), std::nullopt);
    EXPECT_EQ(recording.Summary(), "no frame came, so nothing was recorded to " + path);
    if (earlier) {
      EXPECT_EQ(FilesLeft(), (std::vector<std::string>{"session.mkv", "session.mkv.events"}));
      EXPECT_EQ(ReadWholeFile(path), "old recording");
      EXPECT_EQ(ReadWholeFile(SessionRecording::EventsPath(path)), "old events");
    } else {
      EXPECT_EQ(FilesLeft(), std::vector<std::string>{});
    }
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
}

// The free space of the recording's folder at the rate it has been written: the status warns
// under five minutes. The free space is given, not made by filling a disk.
TEST_F(RecordingTargetTest, TheMinutesTheDiskHoldsFollowTheRecordingsRate) {
  const std::string path = Path("session.mkv");
  SessionRecording recording(BuildGeometry);
  std::vector<std::string> asked;
  std::uint64_t freeBytes = 0;
  recording.SetFreeSpaceProbe([&](const std::string& folder) -> std::optional<std::uint64_t> {
    asked.push_back(folder);
    return freeBytes;
  });
  EXPECT_EQ(recording.MinutesLeft(), std::nullopt) << "not recording";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(recording.Start(path, /*overwrite=*/false), std::nullopt);
  // Frames at about 10 per second until the rate is known: a few seconds of them.
  std::optional<double> minutes;
  for (int i = 0; !(minutes = recording.MinutesLeft()); ++i) {
    ASSERT_LT(i, 3000) << "no rate after " << i << " frames";
    Offer(recording, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(fs::path(asked.back()), folder_);
  EXPECT_EQ(*minutes, 0.0);  // a full disk

  SessionStatus status;
  status.recordPath = path;
  freeBytes = std::uint64_t{1} << 50;
  status.recordingMinutesLeft = recording.MinutesLeft();
  ASSERT_TRUE(status.recordingMinutesLeft);
  EXPECT_GT(*status.recordingMinutesLeft, 1000.0);
  EXPECT_EQ(StatusText(status).find("nearly full"), std::string::npos) << StatusText(status);
  // Once every frame is written, free space as large as the file holds as long again as the
  // recording has run; a hundredth of it, under the warning's five minutes.
  for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       recording.Waiting() != 0;) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << recording.Waiting() << " frames waiting";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  struct stat written = {};
  for (const auto& entry : fs::directory_iterator(folder_)) {
    if (entry.path().string().find(".events") == std::string::npos) {
      ASSERT_EQ(::stat(entry.path().c_str(), &written), 0);
    }
  }
  freeBytes = static_cast<std::uint64_t>(written.st_size);
  minutes = recording.MinutesLeft();
  const double ranSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(minutes);
  EXPECT_GE(*minutes * 60.0, 2.7);  // three seconds at least, less a frame written meanwhile
  EXPECT_LE(*minutes * 60.0, ranSeconds);
  freeBytes = static_cast<std::uint64_t>(written.st_size) / 100;
  status.recordingMinutesLeft = recording.MinutesLeft();
  ASSERT_TRUE(status.recordingMinutesLeft);
  EXPECT_LT(*status.recordingMinutesLeft, RecordingMinutesWarning);
  EXPECT_NE(StatusText(status).find("The disk is nearly full"), std::string::npos)
      << StatusText(status);

  freeBytes = 0;
  ASSERT_EQ(recording.Finish(), std::nullopt);
  EXPECT_EQ(recording.MinutesLeft(), 0.0) << "as it was at the end";
}

TEST(RecordingMinutesTest, FreeBytesOverTheRateSoFar) {
  using std::chrono::seconds;
  struct Case {
    std::uint64_t freeBytes, written;
    seconds elapsed;
    std::optional<double> minutes;
  };
  for (const Case c :
       {Case{1000, 100, seconds(60), 10.0}, Case{1000, 100, seconds(30), 5.0},
        Case{0, 100, seconds(60), 0.0}, Case{1000, 0, seconds(60), std::nullopt},
        Case{1000, 100, seconds(2), std::nullopt}, Case{1000, 100, seconds(3), 0.5}}) {
    EXPECT_EQ(SessionRecording::MinutesLeftAt(c.freeBytes, c.written, c.elapsed), c.minutes)
        << c.freeBytes << " free, " << c.written << " written in " << c.elapsed.count() << " s";
  }
}

// A device that is always full: written straight, kept a device, no events file beside it,
// and the summary names the failure.
TEST_F(RecordingTargetTest, AFullDeviceIsNamedAsTheCauseWithNoEventsFileBeside) {
  const std::string device = Path("full");
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make a device here (not root?): " << std::strerror(errno);
  SessionRecording recording(BuildGeometry);
  ASSERT_EQ(recording.Start(device, /*overwrite=*/false), std::nullopt);
  // Until the encoder's failed write has come back.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (recording.Summary().find("left out") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    Offer(recording, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(recording.Finish());
  const std::string summary = recording.Summary();
  EXPECT_NE(summary.find("No space left"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("could not keep up"), std::string::npos) << summary;
  struct stat info = {};
  ASSERT_EQ(::lstat(device.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device was replaced";
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{"full"});
}

TEST_F(RecordingTargetTest, AFifoIsWrittenStraightToItsReaderAndNeedsOne) {
  const std::string fifo = Path("session.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    SessionRecording recording(BuildGeometry);
    const MaybeFailure failure = recording.Start(fifo, /*overwrite=*/false);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Text(), "Cannot record to " + fifo + ": no process reads the FIFO");
  }
  std::string received;
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::thread drain([&] {
    char buffer[65536];
    for (;;) {
      const ssize_t count = ::read(reader, buffer, sizeof buffer);
      if (count > 0) {
        received.append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 && !received.empty()) {
        return;  // the writer closed it
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  });
  {
    SessionRecording recording(BuildGeometry);
    ASSERT_EQ(recording.Start(fifo, /*overwrite=*/false), std::nullopt);
    Offer(recording, 5);
    EXPECT_EQ(recording.Finish(), std::nullopt);
  }
  drain.join();
  ::close(reader);
  EXPECT_TRUE(IsMatroska(received));
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{"session.fifo"});
}

}  // namespace
}  // namespace vantrel::testing
