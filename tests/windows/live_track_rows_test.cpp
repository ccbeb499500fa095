// The windows' live track rows: one per frame that reached the window, in arrival order, a
// taken frame's row held back until the worker's picture comes or can no longer come; the file
// they replace, and how many may wait for an output that takes nothing.
#include "app/windows/live_track_rows.h"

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
    // mkdtemp writes the six generated characters over the X's of the string it is given, so the
    // name has to be a writable local. It becomes the folder's path only when the call succeeds;
    // an empty path therefore means that no folder was made.
    std::string name = (std::filesystem::temp_directory_path() / "vantrel-rows-XXXXXX").string();
    if (::mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~TempFolder() {
    // The overload with an error code reports a failed removal through it instead of throwing,
    // which a destructor must not do.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  bool Made() const { return !path_.empty(); }
  // Needs a folder that was made: with an empty path the result would be a name in the file
  // system's root, so the tests assert Made() first.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Reads in binary, so the comparison sees the exact bytes. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One call on the row order, with the number of rows that must be out in total after it. Handed
// and Dispatched use the timestamp and the mode, Decided uses only the decision, and Finish uses
// neither.
struct Step {
  enum class Kind { Handed, Decided, Dispatched, Finish } kind;
  std::int64_t timestampNs = 0;
  VideoMode mode = VideoMode::Live;
  FrameDecision decision;
  std::int64_t writtenAfter = 0;  // rows out once the step has run
};

// Times are given in milliseconds and passed on in nanoseconds: 10 becomes 10000000, which a row
// shows as 0.010000000 seconds.
Step Handed(std::int64_t ms, VideoMode mode, std::int64_t written) {
  return {Step::Kind::Handed, ms * 1000000, mode, {}, written};
}
Step Dispatched(std::int64_t ms, VideoMode mode, std::int64_t written) {
  return {Step::Kind::Dispatched, ms * 1000000, mode, {}, written};
}
Step Finish(std::int64_t written) { return {Step::Kind::Finish, 0, VideoMode::Live, {}, written}; }

// A live or watch frame's decision: the selection, and a measurement told apart by `radius`.
Step Shown(VideoMode mode, std::int32_t left, std::int32_t radius, std::int64_t written) {
  // All values follow from two numbers, so an expected row shows which decision it came from: left
  // 1 and radius 4 give the selection 1,2,3,4, the centroid 5,6 and the radius 4.
  FrameDecision decision;
  decision.mode = mode;
  decision.left = left;
  decision.top = left + 1;
  decision.right = left + 2;
  decision.bottom = left + 3;
  decision.centroid = {radius + 1, radius + 2};
  decision.radius = radius;
  decision.density = 0.5;
  // The mode that counts here is the decision's own; the step's timestamp and mode are fillers.
  return {Step::Kind::Decided, 0, VideoMode::Live, decision, written};
}

// A worker's picture.
Step Picture(VideoMode mode, std::int32_t left, std::int32_t score, bool lost,
             std::int64_t written) {
  // The fixed radius 9 gives the measurement 10,11,9, so a row with these numbers was filled from
  // a worker's picture and not from an earlier live frame.
  Step step = Shown(mode, left, 9, written);
  step.decision.tracked = true;
  step.decision.score = score;
  step.decision.lost = lost;
  return step;
}

// The steps run in order on a fresh object; the rows are the whole output expected at the end, not
// a part of it.
struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> rows;
};

TEST(LiveTrackRowsTest, WritesEachFrameOnceInArrivalOrder) {
  // In the second case the frame at 20 ms is handed over, so its dispatch writes nothing, and the
  // frames at 30 and 40 ms queue behind it with the count still at 1. The picture then releases
  // all three, and the count jumps to 4. Only the taken frame gets the rectangle, the score and
  // the lost mark; the two dropped ones leave those columns empty and show the picture's
  // measurement 10,11,9.
  const SequenceCase cases[] = {
      {"live frames carry the selection",
       {Shown(VideoMode::Live, 1, 4, 0), Dispatched(10, VideoMode::Live, 1),
        Shown(VideoMode::Watch, 5, 6, 1), Dispatched(20, VideoMode::Watch, 2)},
       {"0,live,1,2,3,4,5,6,4,0.5,0.010000000,,", "1,watch,5,6,7,8,7,8,6,0.5,0.020000000,,"}},
      {"dropped frames wait behind the taken one until its picture comes, and show the "
       "measurement after it",
       {Shown(VideoMode::Live, 1, 4, 0), Dispatched(10, VideoMode::Live, 1),
        Handed(20, VideoMode::ManualTrack, 1), Dispatched(20, VideoMode::ManualTrack, 1),
        Dispatched(30, VideoMode::ManualTrack, 1), Dispatched(40, VideoMode::ManualTrack, 1),
        Picture(VideoMode::ManualTrack, 11, 700, false, 4), Handed(50, VideoMode::ManualTrack, 4),
        Dispatched(50, VideoMode::ManualTrack, 4),
        Picture(VideoMode::ManualTrack, 12, 800, true, 5)},
       {"0,live,1,2,3,4,5,6,4,0.5,0.010000000,,",
        "1,manual,11,12,13,14,10,11,9,0.5,0.020000000,700,0",
        "2,manual,,,,,10,11,9,0.5,0.030000000,,", "3,manual,,,,,10,11,9,0.5,0.040000000,,",
        "4,manual,12,13,14,15,10,11,9,0.5,0.050000000,800,1"}},
      {"a picture that comes before its frame's dispatch is the frame's",
       {Handed(10, VideoMode::AutoTrack, 0), Picture(VideoMode::AutoTrack, 3, 50, false, 1),
        Dispatched(10, VideoMode::AutoTrack, 1), Dispatched(20, VideoMode::AutoTrack, 2)},
       {"0,auto,3,4,5,6,10,11,9,0.5,0.010000000,50,0", "1,auto,,,,,10,11,9,0.5,0.020000000,,"}},
      {"a stopped worker's frame is given up at the next live frame",
       {Handed(10, VideoMode::ManualTrack, 0), Dispatched(10, VideoMode::ManualTrack, 0),
        Dispatched(20, VideoMode::ManualTrack, 0), Shown(VideoMode::Live, 0, 2, 0),
        Dispatched(30, VideoMode::Live, 3), Picture(VideoMode::ManualTrack, 7, 1, false, 3)},
       {"0,manual,,,,,0,0,0,0,0.010000000,,", "1,manual,,,,,0,0,0,0,0.020000000,,",
        "2,live,0,1,2,3,3,4,2,0.5,0.030000000,,"}},
      {"a replaced worker's frame is given up when the new one takes a frame",
       {Handed(10, VideoMode::ManualTrack, 0), Dispatched(10, VideoMode::ManualTrack, 0),
        Dispatched(20, VideoMode::AutoTrack, 0), Handed(30, VideoMode::AutoTrack, 2),
        Dispatched(30, VideoMode::AutoTrack, 2), Picture(VideoMode::AutoTrack, 4, 60, false, 3)},
       {"0,manual,,,,,0,0,0,0,0.010000000,,", "1,auto,,,,,0,0,0,0,0.020000000,,",
        "2,auto,4,5,6,7,10,11,9,0.5,0.030000000,60,0"}},
      {"closing gives up the awaited picture, once",
       {Handed(10, VideoMode::ManualTrack, 0), Dispatched(10, VideoMode::ManualTrack, 0),
        Dispatched(20, VideoMode::ManualTrack, 0), Finish(2),
        Picture(VideoMode::ManualTrack, 7, 1, false, 2), Finish(2)},
       {"0,manual,,,,,0,0,0,0,0.010000000,,", "1,manual,,,,,0,0,0,0,0.020000000,,"}},
      {"a frame not dispatched has no row and no number",
       {Shown(VideoMode::Live, 1, 4, 0), Dispatched(10, VideoMode::NotDispatched, 0),
        Dispatched(20, VideoMode::Live, 1)},
       {"0,live,,,,,5,6,4,0.5,0.020000000,,"}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> rows;
    // The callback keeps a reference to the rows, which are declared first and so outlive the
    // object that calls it.
    LiveTrackRows order([&](const TrackRow& row) { rows.push_back(FormatTrackRow(row)); });
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      switch (step.kind) {
        case Step::Kind::Handed:
          order.FrameHandedToWorker(step.timestampNs, step.mode);
          break;
        case Step::Kind::Decided:
          order.FrameDecided(step.decision);
          break;
        case Step::Kind::Dispatched:
          order.FrameDispatched(step.timestampNs, step.mode);
          break;
        case Step::Kind::Finish:
          order.Finish();
          break;
      }
      // Checking the count after each step pins down when a row goes out. The final comparison
      // alone would also accept rows that were all held back until the last step.
      EXPECT_EQ(static_cast<std::int64_t>(rows.size()), step.writtenAfter) << "after step " << i;
      EXPECT_EQ(order.RowsWritten(), static_cast<std::int64_t>(rows.size())) << "after step " << i;
    }
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(LiveTrackOutputTest, RefusesAFileItCannotCreate) {
  // The process number keeps the folder's name apart from that of another test run. The folder is
  // never created, so the file has no parent to be created in.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vantrel-no-folder-" + std::to_string(::getpid())) / "track.csv")
                               .string();
  LiveTrackOutput output(Geometry{320, 240, 30, 50});  // any size: no frame comes
  const MaybeFailure failure = output.Open(path);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->Text().find(path), std::string::npos) << *failure;
  // The message must name the path and stay on one line.
  EXPECT_EQ(failure->Text().find('\n'), std::string::npos) << *failure;
}

// An existing file longer than the new rows: it holds the new rows and nothing of its old end.
TEST(LiveTrackOutputTest, RowsReplaceALongerFileWhole) {
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::string path = folder.Path("track.csv");
  {
    // The inner block closes the stream, so the old lines are on disk before the output opens the
    // same path.
    std::ofstream old(path);
    for (int i = 0; i < 200; ++i) old << "an older, longer file's line " << i << '\n';
  }
  LiveTrackOutput output(Geometry{320, 240, 30, 50});
  ASSERT_EQ(output.Open(path), std::nullopt);
  FrameDecision decision;
  decision.mode = VideoMode::Live;
  // Each dispatch gets a decision of its own: in the table above, a live frame dispatched without
  // one has empty selection columns. The default decision gives the zeros in the expected rows.
  output.FrameDecided(decision);
  output.FrameDispatched(10'000'000, VideoMode::Live);
  output.FrameDecided(decision);
  output.FrameDispatched(20'000'000, VideoMode::Live);
  ASSERT_EQ(output.Finish(ProgramOptions{}, 0), std::nullopt);
  // Header and two rows are far shorter than the 200 old lines, so any remainder of the old file
  // would make this comparison fail.
  EXPECT_EQ(ReadAll(path), std::string(TrackCsvHeader) +
                               "\n0,live,0,0,0,0,0,0,0,0,0.010000000,,\n"
                               "1,live,0,0,0,0,0,0,0,0,0.020000000,,\n");
}

// The live output lets 8192 rows wait for an output that takes nothing (README); the next one
// is left out, told at once, and counted. A first line longer than the FIFO's buffer holds the
// writer in a write, part of it written, so that every later line waits.
TEST(RowWriterTest, UpTo8192LinesWaitForTheOutputAndTheNextIsLeftOut) {
  // Written out instead of taken from DefaultMaxWaitingRows, so a changed default makes this test
  // fail.
  constexpr std::int64_t Waiting = 8192;
  TempFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::string fifo = folder.Path("rows.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading without blocking succeeds even with no writer yet. The reader has
  // to be there first, since opening the other end would otherwise block or fail.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);
  // The size set above is only a request, which the kernel may round up to a whole page, so the
  // real capacity is read back and used for the long line.
  const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const OrFailure<OutputTarget> target = ResolveOutputTarget(fifo);
  ASSERT_TRUE(target) << target.failure();
  // Declared before the writer, so that they outlive it on every way out of the test, as its
  // callback refers to both.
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

  // With a capacity of 4096 this is 4197 bytes, 101 more than fit, so the write cannot complete
  // until somebody reads.
  std::string expected = std::string(static_cast<std::size_t>(capacity) + 100, 'x') + '\n';
  writer->Write(expected);
  // Waits for the first part of the long line to reach the FIFO.
  int pending = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Without this wait the long line could itself still be waiting when the others arrive and take
  // one of the 8192 places.
  while (pending == 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd readable = {reader, POLLIN, 0};
    ::poll(&readable, 1, 100);
    // FIONREAD counts the unread bytes without taking them, so the FIFO gains no room.
    ASSERT_EQ(::ioctl(reader, FIONREAD, &pending), 0);
  }
  ASSERT_GT(pending, 0) << "the writer never wrote";
  for (std::int64_t i = 0; i < Waiting; ++i) {
    // Numbered lines make a lost, repeated or misplaced one show up in the final comparison.
    const std::string line = std::to_string(i) + '\n';
    writer->Write(line);
    expected += line;
  }
  EXPECT_EQ(troubleCount(), 0u) << "told before the waiting lines were full";
  writer->Write("left out\n");
  // Checked straight after the call, with nothing read yet: the trouble is told by then and not
  // only at Finish.
  ASSERT_EQ(troubleCount(), 1u);
  EXPECT_NE(troubles[0].find("fast enough"), std::string::npos) << troubles[0];

  // The reader takes everything: the waiting lines follow the long one, the one left out is not
  // among them.
  std::string received;
  std::atomic<bool> finished{false};
  // Reading needs a thread of its own, because Finish below waits for a writer that cannot go on
  // until the FIFO is emptied.
  std::thread drain([&] {
    char buffer[4096];
    while (received.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
      // Loaded before the read: if it was already set, a read that finds nothing means the FIFO is
      // empty for good. Loaded afterwards, it could end the loop with bytes written in between
      // still unread.
      const bool last = finished.load();  // everything was written before it was set
      pollfd readable = {reader, POLLIN, 0};
      ::poll(&readable, 1, 100);
      // The descriptor does not block, so a result of zero or less only means nothing for now; the
      // poll above keeps the loop from spinning.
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
  // The long line counts too: 8192 + 1 = 8193 written, and the one left out appears only in
  // notWritten.
  EXPECT_EQ(result.written, Waiting + 1);
  EXPECT_EQ(result.notWritten, 1);
  // One line left out is enough for a failure, even though every accepted line was written.
  ASSERT_TRUE(result.failure);
  EXPECT_NE(result.failure->Text().find("fast enough"), std::string::npos) << *result.failure;
  // Compared as a truth value, so a mismatch prints the two sizes and not tens of thousands of
  // bytes.
  EXPECT_TRUE(received == expected)
      << "received " << received.size() << " bytes of " << expected.size();
}

}  // namespace
}  // namespace vantrel::testing
