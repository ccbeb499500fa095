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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/windows/session_recording.h"
#include "core/frame_geometry.h"
#include "tests/session/session_folder.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Matroska files start with the EBML header's identifier.
bool IsMatroska(const std::string& bytes) {
  return bytes.size() > 4 && bytes.compare(0, 4, "\x1a\x45\xdf\xa3") == 0;
}

class RecordingTargetTest : public SessionFolderTest {
 protected:
  std::vector<std::string> FilesLeft() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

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
  std::string error;
  EXPECT_FALSE(recording.Start(path, /*overwrite=*/false, error));
  EXPECT_EQ(error, "Cannot record to " + path +
                       ": the file exists already (--overwrite replaces it once the new "
                       "recording is finished)");
  EXPECT_EQ(ReadAll(path), "old recording");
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
    std::string error;
    ASSERT_TRUE(recording.Start(Path(name), /*overwrite=*/true, error)) << error;
    Offer(recording, 5);
    EXPECT_EQ(ReadAll(Path("store/session.mkv")), "old recording");
    ASSERT_TRUE(recording.Finish(error)) << error;
    EXPECT_TRUE(IsMatroska(ReadAll(Path("store/session.mkv"))));
    EXPECT_TRUE(fs::exists(Path(std::string(name) + ".events")));
  }
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.mkv"));
  std::vector<std::string> stored;
  for (const auto& entry : fs::directory_iterator(folder_ / "store"))
    stored.push_back(entry.path().filename().string());
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::string>{"session.mkv", "session.mkv.events"}));
}

// A device that is always full: written straight, kept a device, no events file beside it,
// and the summary names the failure.
TEST_F(RecordingTargetTest, AFullDeviceIsNamedAsTheCauseWithNoEventsFileBeside) {
  const std::string device = Path("full");
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make a device here (not root?): " << std::strerror(errno);
  SessionRecording recording(BuildGeometry);
  std::string error;
  ASSERT_TRUE(recording.Start(device, /*overwrite=*/false, error)) << error;
  // Until the encoder's failed write has come back.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (recording.Summary().find("left out") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    Offer(recording, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(recording.Finish(error));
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
    std::string error;
    EXPECT_FALSE(recording.Start(fifo, /*overwrite=*/false, error));
    EXPECT_EQ(error, "Cannot record to " + fifo + ": no process reads the FIFO");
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
    std::string error;
    ASSERT_TRUE(recording.Start(fifo, /*overwrite=*/false, error)) << error;
    Offer(recording, 5);
    EXPECT_TRUE(recording.Finish(error)) << error;
  }
  drain.join();
  ::close(reader);
  EXPECT_TRUE(IsMatroska(received));
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{"session.fifo"});
}

}  // namespace
}  // namespace vantrel::testing
