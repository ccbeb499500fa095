// Where the replay writes, and how it ends when the output or the user stops it: a regular file
// is replaced in one step, a symbolic link is written through, a FIFO, a character device and
// "-" (standard output) are written straight and never replaced, with no settings beside them;
// a full disk leaves no half-written file; a signal removes the temporary file and records the
// interruption.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "app/common/track_csv.h"
#include "tests/replay/replay_fixture.h"

namespace vantrel::testing {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t LineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class ReplayTargetTest : public ReplayTest {
 protected:
  std::string At(const std::string& name) const { return (directory_ / name).string(); }

  // Replays three frames of the test scene into `output`; the status, stderr in errors_.
  int ReplayTo(const std::string& output, const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = {"--headless", "--source",      "test",     "--frames",
                                          "3",          "--no-progress", "--output", output};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const auto options = ParseProgramOptions(arguments);
    EXPECT_TRUE(options) << options.failure();
    if (!options) return -1;
    std::ostringstream errors;
    const int status = RunHeadlessReplay(*options, errors);
    errors_ = errors.str();
    return status;
  }

  // A character device inside the test's folder (never one of the system's).
  bool MakeDevice(const std::string& name, unsigned minor) {
    return ::mknod(At(name).c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
  }

  static bool IsCharacterDevice(const std::string& path, unsigned minor) {
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
           minor(info.st_rdev) == minor;
  }
};

TEST_F(ReplayTargetTest, AFifoIsWrittenStraightToItsReaderWithNoSettingsBeside) {
  const std::string fifo = At("rows.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader is there before the replay, and reads what came once it has ended (the rows fit
  // in the FIFO's buffer).
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int status = ReplayTo(fifo);
  std::string received;
  char buffer[4096];
  for (ssize_t count; (count = ::read(reader, buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<std::size_t>(count));
  ::close(reader);
  ASSERT_EQ(status, 0) << errors_;
  EXPECT_EQ(received.rfind(std::string(TrackCsvHeader), 0), 0u) << received;
  EXPECT_EQ(LineCount(received), 4u) << received;
  struct stat info = {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{"rows.fifo"});
}

// A device that takes everything, and one that is always full: neither is replaced by a file,
// and nothing is written beside them.
TEST_F(ReplayTargetTest, ACharacterDeviceIsWrittenStraightAndNeverReplaced) {
  if (!MakeDevice("null", 3) || !MakeDevice("full", 7))
    GTEST_SKIP() << "cannot make a device here (not root?): " << std::strerror(errno);
  EXPECT_EQ(ReplayTo(At("null")), 0) << errors_;
  EXPECT_TRUE(IsCharacterDevice(At("null"), 3));

  EXPECT_EQ(ReplayTo(At("full")), 2);
  EXPECT_NE(errors_.find("cannot write " + At("full") + ": No space left on device"),
            std::string::npos)
      << errors_;
  EXPECT_TRUE(IsCharacterDevice(At("full"), 7));
  EXPECT_EQ(FilesLeft(), (std::vector<std::string>{"full", "null"}));
}

TEST_F(ReplayTargetTest, ASymbolicLinkIsWrittenThroughAndKept) {
  fs::create_directories(directory_ / "results");
  WriteFile(At("results/old.csv"), {'o', 'l', 'd', '\n'});
  fs::create_symlink("results/old.csv", directory_ / "link.csv");
  fs::create_symlink("results/new.csv", directory_ / "dangling.csv");
  for (const char* name : {"link.csv", "dangling.csv"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(ReplayTo(At(name)), 0) << errors_;
    EXPECT_TRUE(fs::is_symlink(directory_ / name)) << "the link was replaced";
    const std::string rows = ReadAll(At(name));
    EXPECT_EQ(LineCount(rows), 4u) << rows;
    EXPECT_EQ(rows.rfind(std::string(TrackCsvHeader), 0), 0u) << rows;
    EXPECT_TRUE(fs::exists(At(std::string(name) + ".json")));
  }
  EXPECT_TRUE(fs::is_regular_file(directory_ / "results/new.csv"));
  // No temporary file left beside the link or its target.
  std::vector<std::string> results;
  for (const auto& entry : fs::directory_iterator(directory_ / "results"))
    results.push_back(entry.path().filename().string());
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<std::string>{"new.csv", "old.csv"}));
}

TEST_F(ReplayTargetTest, ADashIsTheStandardOutput) {
  const std::string captured = At("stdout.txt");
  const int saved = ::dup(STDOUT_FILENO);
  const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  std::fflush(stdout);
  ::dup2(file, STDOUT_FILENO);
  const fs::path before = fs::current_path();
  fs::current_path(directory_);  // a file named "-" would appear here
  const int status = ReplayTo("-");
  fs::current_path(before);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(file);
  ASSERT_EQ(status, 0) << errors_;
  EXPECT_EQ(LineCount(ReadAll(captured)), 4u);
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{"stdout.txt"});
}

// A disk that takes no more (here a file size limit, as a nearly full disk): no CSV, no
// temporary file and no settings file cut short; the reason is said for both.
TEST_F(ReplayTargetTest, AFullDiskLeavesNoHalfWrittenFileAndSaysSo) {
  const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved = {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int status = ReplayTo(At("track.csv"));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);
  EXPECT_EQ(status, 2);
  EXPECT_NE(errors_.find("cannot write " + At("track.csv") + ": File too large"), std::string::npos)
      << errors_;
  EXPECT_NE(errors_.find("cannot write " + At("track.csv") + ".json: File too large"),
            std::string::npos)
      << errors_;
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{});
}

struct SignalCase {
  const char* name;
  int signalNumber;
  const char* signalName;   // as the message and the settings name it
  std::int64_t afterBytes;  // sent once the temporary file holds this much
  friend void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }
};

class ReplaySignalTest : public ReplayTargetTest,
                         public ::testing::WithParamInterface<SignalCase> {};

// Interrupted at once or part-way: the temporary file goes, the settings say how far it came
// and why it stopped, and the status is 128 + the signal's number.
TEST_P(ReplaySignalTest, AnInterruptedReplayRemovesItsRowsAndRecordsTheInterruption) {
  const SignalCase& c = GetParam();
  const std::string output = At("track.csv");
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& entry : fs::directory_iterator(directory_)) {
        const std::string name = entry.path().filename().string();
        std::error_code ignored;
        if (name.rfind("track.csv.tmp", 0) == 0 &&
            static_cast<std::int64_t>(fs::file_size(entry.path(), ignored)) >= c.afterBytes) {
          ::kill(::getpid(), c.signalNumber);
          sent = true;
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const int status = ReplayTo(output, {"--frames", "100000"});
  sender.join();
  ASSERT_TRUE(sent.load());
  EXPECT_EQ(status, 128 + c.signalNumber) << errors_;
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{"track.csv.json"});
  const std::string json = ReadAll(output + ".json");
  const std::string name = c.signalName;
  EXPECT_NE(json.find("\"interrupted\": \"" + name + "\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"exit_status\": " + std::to_string(128 + c.signalNumber)),
            std::string::npos)
      << json;
  EXPECT_NE(errors_.find("interrupted by " + name), std::string::npos) << errors_;
  if (c.afterBytes > 0) {
    EXPECT_EQ(json.find("\"frames_handled\": 0,"), std::string::npos) << json;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaySignalTest,
                         ::testing::Values(SignalCase{"IntAtTheStart", SIGINT, "SIGINT", 0},
                                           // 64 KiB: the rows reached the file part-way.
                                           SignalCase{"TermPartWay", SIGTERM, "SIGTERM", 65536},
                                           // A closed terminal ends the replay in order too.
                                           SignalCase{"HupPartWay", SIGHUP, "SIGHUP", 65536}),
                         [](const auto& test) { return std::string(test.param.name); });

// A FIFO that nobody opens, and one whose reader takes nothing: a signal still ends the replay
// (nothing is written beside a FIFO).
TEST_F(ReplayTargetTest, ASignalEndsAReplayThatWaitsForItsFifo) {
  const std::string fifo = At("rows.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "a reader that takes nothing" : "no reader");
    const int descriptor = reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    // Long enough for the replay to be waiting; its handlers are in place from its start.
    std::thread sender([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ::kill(::getpid(), SIGTERM);
    });
    const int status = ReplayTo(fifo, {"--frames", "100000"});
    sender.join();
    if (descriptor >= 0) ::close(descriptor);
    EXPECT_EQ(status, 128 + SIGTERM) << errors_;
    EXPECT_NE(errors_.find(reader ? "interrupted by SIGTERM" : "no process opened the FIFO"),
              std::string::npos)
        << errors_;
  }
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{"rows.fifo"});
}

}  // namespace
}  // namespace vantrel::testing
