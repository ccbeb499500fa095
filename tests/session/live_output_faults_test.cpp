// The windows' --output when the output fails or stalls: the user is told at once in the window,
// the session goes on, the file ends on a whole row and FILE.json says what failed; an output
// that takes nothing never holds up the frames or the closing, and the rows it could not take
// are counted; a device is written straight and nothing is written beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QMessageBox>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/common/program_options.h"
#include "app/common/track_csv.h"
#include "app/windows/live_track_output.h"
#include "core/frame_geometry.h"
#include "event_loop.h"
#include "platform/gst_video_capture.h"
#include "tests/platform/png_writer.h"
#include "tests/session/dispatched_frames.h"
#include "tests/session/session_scene.h"
#include "tests/support/test_folder.h"
#include "ui/frame_observer_list.h"
#include "ui/qt/program_windows.h"
#include "ui/qt/qt_error_report.h"
#include "ui/video_mode.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t Rate = 240;
constexpr std::int32_t FrameCount = FrameWidth == 320 ? 240 : 120;

// The texts of the message boxes the video window shows.
std::vector<std::string> Messages(ProgramWindows& windows) {
  std::vector<std::string> texts;
  for (QMessageBox* box : windows.Video().findChildren<QMessageBox*>(QtErrorReport::BoxObjectName))
    texts.push_back(box->text().toStdString());
  return texts;
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts)
    if (text.find(part) != std::string::npos) return true;
  return false;
}

// Every line whole: thirteen fields and frame numbers 0, 1, 2, ... in order.
void ExpectWholeRowsInOrder(const std::string& csv) {
  ASSERT_FALSE(csv.empty());
  EXPECT_EQ(csv.back(), '\n') << "the file ends in the middle of a row";
  std::istringstream in(csv);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, TrackCsvHeader);
  std::int64_t expected = 0;
  while (std::getline(in, line)) {
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 12) << line;
    EXPECT_EQ(line.substr(0, line.find(',')), std::to_string(expected)) << line;
    ++expected;
  }
}

class LiveOutputFaultTest : public TestFolderTest {
 protected:
  void SetUp() override {
    TestFolderTest::SetUp();
    WriteSceneImages(folder_, FrameCount);
  }

  std::optional<ProgramOptions> Options(const std::string& output) {
    auto options = ParseProgramOptions(
        {"--source", Path(SceneImages), "--fps", std::to_string(Rate), "--output", output});
    EXPECT_TRUE(options) << options.failure();
    if (!options) return std::nullopt;
    return *options;
  }
};

// A disk that takes no more part-way (a file size limit standing for it): told at once in the
// window, the frames go on to the end, the file ends on its last whole row, FILE.json names the
// failure and the exit status 1.
TEST_F(LiveOutputFaultTest, AFullDiskIsToldAtOnceAndTheFileEndsOnAWholeRow) {
  const std::string csv = Path("track.csv");
  const auto options = Options(csv);
  ASSERT_TRUE(options);
  const std::unique_ptr<VideoCapture> capture = CreateVideoCapture(options->source, BuildGeometry);
  LiveTrackOutput output(BuildGeometry);
  ASSERT_EQ(output.Open(csv), std::nullopt);
  DispatchedFrames dispatched;
  FrameObserverList observers({&dispatched, &output});
  std::atomic<bool> ended{false};
  capture->SetEndOfStreamHandler([&] { ended = true; });

  const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved = {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 1000;  // the header and about fifteen rows; the PNGs are written already
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool told = false;
  std::int64_t atMessage = 0;
  {
    ProgramWindows windows(*capture, observers.Single());
    output.SetErrorReport(&windows.Video().Errors());
    windows.Show();
    told = ServeEventsUntil([&] { return AnyContains(Messages(windows), "File too large"); });
    atMessage = dispatched.Count();
    EXPECT_TRUE(ServeEventsUntil([&] { return ended.load(); })) << "the sequence did not end";
    EXPECT_TRUE(AnyContains(Messages(windows), "Cannot write " + csv + ": File too large"));
    windows.Close();
    output.SetErrorReport(nullptr);
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);
  EXPECT_TRUE(told) << "the window said nothing";
  EXPECT_LT(atMessage, FrameCount) << "told only at the end";
  EXPECT_GT(dispatched.Count(), atMessage) << "the session did not go on";

  const MaybeFailure failure = output.Finish(*options, 0);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->Text().find("File too large"), std::string::npos) << *failure;
  const std::string rows = ReadWholeFile(csv);
  ExpectWholeRowsInOrder(rows);
  EXPECT_LE(rows.size(), 1000u);
  const std::string json = ReadWholeFile(csv + ".json");
  EXPECT_NE(json.find("\"failure\": \"Cannot write " + csv + ": File too large"), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"exit_status\": 1"), std::string::npos) << json;
  EXPECT_EQ(json.find("\"rows_not_written\": 0,"), std::string::npos) << json;
}

// A FIFO whose reader takes nothing (its buffer made small): the frames go on at their pace, the
// rows that do not fit are counted and told, and neither closing nor finishing waits for the
// reader longer than the finishing limit. What did reach the reader is whole rows, in order.
TEST_F(LiveOutputFaultTest, AStalledReaderHoldsUpNeitherTheFramesNorTheClosing) {
  const std::string fifo = Path("track.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);
  const auto options = Options(fifo);
  ASSERT_TRUE(options);
  const std::unique_ptr<VideoCapture> capture = CreateVideoCapture(options->source, BuildGeometry);
  LiveTrackOutput output(BuildGeometry, /*maxWaitingRows=*/8);
  ASSERT_EQ(output.Open(fifo), std::nullopt);
  DispatchedFrames dispatched;
  FrameObserverList observers({&dispatched, &output});
  std::atomic<bool> ended{false};
  capture->SetEndOfStreamHandler([&] { ended = true; });
  std::string received;
  std::thread drain;
  {
    ProgramWindows windows(*capture, observers.Single());
    output.SetErrorReport(&windows.Video().Errors());
    windows.Show();
    const bool allCame = ServeEventsUntil([&] { return ended.load(); }, std::chrono::seconds(20));
    EXPECT_TRUE(allCame) << "the frames stopped at " << dispatched.Count();
    if (!allCame) {
      // Lets a writer that holds up the capture go, so that the test ends.
      drain = std::thread([&] {
        char buffer[4096];
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < until) {
          if (::read(reader, buffer, sizeof buffer) <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      });
    }
    EXPECT_TRUE(AnyContains(Messages(windows), "fast enough"));
    const auto closing = Clock::now();
    windows.Close();
    EXPECT_LT(Clock::now() - closing, std::chrono::seconds(2));
    output.SetErrorReport(nullptr);
  }
  const auto finishing = Clock::now();
  const MaybeFailure failure = output.Finish(*options, 0, {}, std::chrono::milliseconds(300));
  ASSERT_TRUE(failure);
  EXPECT_LT(Clock::now() - finishing, std::chrono::seconds(2));
  EXPECT_NE(failure->Text().find("fast enough"), std::string::npos) << *failure;
  if (drain.joinable()) drain.join();
  char buffer[4096];
  for (ssize_t count; (count = ::read(reader, buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<std::size_t>(count));
  ::close(reader);
  // The rows that fit, up to the last whole one.
  received.erase(received.rfind('\n') + 1);
  ExpectWholeRowsInOrder(received);
  EXPECT_LT(static_cast<std::int64_t>(std::count(received.begin(), received.end(), '\n')),
            dispatched.Count());
  EXPECT_FALSE(fs::exists(fifo + ".json"));
}

// A device that is always full: written straight, never replaced, told in the window, and
// nothing written beside it.
TEST_F(LiveOutputFaultTest, ADeviceIsWrittenStraightWithNothingBesideIt) {
  const std::string device = Path("full");
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make a device here (not root?): " << std::strerror(errno);
  const auto options = Options(device);
  ASSERT_TRUE(options);
  const std::unique_ptr<VideoCapture> capture = CreateVideoCapture(options->source, BuildGeometry);
  LiveTrackOutput output(BuildGeometry);
  ASSERT_EQ(output.Open(device), std::nullopt);
  DispatchedFrames dispatched;
  FrameObserverList observers({&dispatched, &output});
  {
    ProgramWindows windows(*capture, observers.Single());
    output.SetErrorReport(&windows.Video().Errors());
    windows.Show();
    EXPECT_TRUE(ServeEventsUntil([&] {
      return AnyContains(Messages(windows), "Cannot write " + device + ": No space left on device");
    }));
    windows.Close();
    output.SetErrorReport(nullptr);
  }
  const MaybeFailure failure = output.Finish(*options, 0);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->Text().find("No space left on device"), std::string::npos) << *failure;
  struct stat info = {};
  ASSERT_EQ(::lstat(device.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device was replaced";
  EXPECT_FALSE(fs::exists(device + ".json"));
}

}  // namespace
}  // namespace vantrel::testing
