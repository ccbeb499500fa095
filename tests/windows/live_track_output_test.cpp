// The windows' live track output: the file its rows replace, and how many rows may wait for an
// output that takes nothing.
#include "app/windows/live_track_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/common/program_options.h"
#include "app/windows/live_track_output.h"
#include "app/windows/row_writer.h"
#include "ui/video_mode.h"

namespace vantrel::testing {
namespace {

// A folder of the test's own, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "vantrel-rows-XXXXXX").string();
    if (::mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  bool Made() const { return !path_.empty(); }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LiveTrackOutputTest, RefusesAFileItCannotCreate) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vantrel-no-folder-" + std::to_string(::getpid())) / "track.csv")
                               .string();
  LiveTrackOutput output(Geometry{320, 240, 30, 50});  // any size: no frame comes
  const MaybeFailure failure = output.Open(path);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->Text().find(path), std::string::npos) << *failure;
  EXPECT_EQ(failure->Text().find('\n'), std::string::npos) << *failure;
}

// An existing file longer than the new rows: it holds the new rows and nothing of its old end.
TEST(LiveTrackOutputTest, RowsReplaceALongerFileWhole) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::string path = folder.Path("track.csv");
  {
    std::ofstream old(path);
    for (int i = 0; i < 200; ++i) old << "an older, longer file's line " << i << '\n';
  }
  LiveTrackOutput output(Geometry{320, 240, 30, 50});
  ASSERT_EQ(output.Open(path), std::nullopt);
  FrameResult result;
  result.timeNs = 10'000'000;
  output.FrameDone(result);
  result.frame = 1;
  result.timeNs = 20'000'000;
  output.FrameDone(result);
  ASSERT_EQ(output.Finish(ProgramOptions{}, 0), std::nullopt);
  EXPECT_EQ(ReadAll(path), std::string(TrackCsvHeader) +
                               "\n0,live,0,0,0,0,0,0,0,0,0.010000000,,\n"
                               "1,live,0,0,0,0,0,0,0,0,0.020000000,,\n");
}

// The live output lets 8192 rows wait for an output that takes nothing (README); the next one
// is left out, told at once, and counted. A first line longer than the FIFO's buffer holds the
// writer in a write, part of it written, so that every later line waits.
TEST(RowWriterTest, UpTo8192LinesWaitForTheOutputAndTheNextIsLeftOut) {
  constexpr std::int64_t Waiting = 8192;
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::string fifo = folder.Path("rows.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);
  const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const OrFailure<OutputTarget> target = ResolveOutputTarget(fifo);
  ASSERT_TRUE(target) << target.failure();
  std::mutex troubleMutex;
  std::vector<std::string> troubles;
  OrFailure<std::unique_ptr<RowWriter>> opened = RowWriter::Open(
      *target, fifo, LiveTrackOutput::DefaultMaxWaitingRows, [&](const std::string& message) {
        std::lock_guard lock(troubleMutex);
        troubles.push_back(message);
      });
  ASSERT_TRUE(opened) << opened.failure();
  std::unique_ptr<RowWriter>& writer = *opened;
  const auto troubleCount = [&] {
    std::lock_guard lock(troubleMutex);
    return troubles.size();
  };

  std::string expected = std::string(static_cast<std::size_t>(capacity) + 100, 'x') + '\n';
  writer->Write(expected);
  // Waits for the first part of the long line to reach the FIFO.
  int pending = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pending == 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd readable = {reader, POLLIN, 0};
    ::poll(&readable, 1, 100);
    ASSERT_EQ(::ioctl(reader, FIONREAD, &pending), 0);
  }
  ASSERT_GT(pending, 0) << "the writer never wrote";
  for (std::int64_t i = 0; i < Waiting; ++i) {
    const std::string line = std::to_string(i) + '\n';
    writer->Write(line);
    expected += line;
  }
  EXPECT_EQ(troubleCount(), 0u) << "told before the waiting lines were full";
  writer->Write("left out\n");
  ASSERT_EQ(troubleCount(), 1u);
  EXPECT_NE(troubles[0].find("fast enough"), std::string::npos) << troubles[0];

  // The reader takes everything: the waiting lines follow the long one, the one left out is not
  // among them.
  std::string received;
  std::atomic<bool> finished{false};
  std::thread drain([&] {
    char buffer[4096];
    while (received.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
      const bool last = finished.load();  // everything was written before it was set
      pollfd readable = {reader, POLLIN, 0};
      ::poll(&readable, 1, 100);
      const ssize_t count = ::read(reader, buffer, sizeof buffer);
      if (count > 0)
        received.append(buffer, static_cast<std::size_t>(count));
      else if (last)
        break;
    }
  });
  const RowWriter::Result result = writer->Finish(std::chrono::seconds(30));
  finished = true;
  drain.join();
  ::close(reader);
  EXPECT_EQ(result.written, Waiting + 1);
  EXPECT_EQ(result.notWritten, 1);
  ASSERT_TRUE(result.failure);
  EXPECT_NE(result.failure->Text().find("fast enough"), std::string::npos) << *result.failure;
  EXPECT_TRUE(received == expected)
      << "received " << received.size() << " bytes of " << expected.size();
}

}  // namespace
}  // namespace vantrel::testing
