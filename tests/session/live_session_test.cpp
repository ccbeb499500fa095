// A session in the windows over a fast image sequence, recorded: every frame is handled and
// recorded, the recording reads back as the images' pixels, the user's actions are written in
// the replay's form, and the headless replay of the recording with them starts tracking after
// the same frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/program_options.h"
#include "app/replay/headless_replay.h"
#include "app/windows/session_recording.h"
#include "core/frame_geometry.h"
#include "event_loop.h"
#include "platform/gst_video_capture.h"
#include "tests/platform/png_writer.h"
#include "tests/session/dispatched_frames.h"
#include "tests/session/session_scene.h"
#include "tests/support/test_folder.h"
#include "ui/mouse_input.h"
#include "ui/qt/program_windows.h"
#include "ui/video_mode.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// Faster than any screen. The 720x780 build keeps every frame too, at its own pace, but its
// encoder is slower than its source: fewer frames there, so that all of them fit the
// recording's waiting room whatever the machine's load.
constexpr std::int32_t Rate = 240;
constexpr std::int32_t FrameCount = FrameWidth == 320 ? 300 : 30;

// Counts the frames that the window handled (dispatched in one of its modes), and keeps the
// first rectangle that the tracking worker delivered.
class HandledFrames : public DispatchedFrames {
 public:
  void FrameDone(const FrameResult& result) override {
    if (result.mode != VideoMode::ManualTrack || !result.tracked) return;
    std::lock_guard lock(mutex_);
    if (!firstTracked_) firstTracked_ = result;
  }
  std::optional<FrameResult> FirstTracked() const {
    std::lock_guard lock(mutex_);
    return firstTracked_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<FrameResult> firstTracked_;
};

using LiveSessionTest = TestFolderTest;

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(LiveSessionTest, EveryFrameOfAFastSequenceIsHandledRecordedAndReplayable) {
  std::vector<std::vector<std::uint8_t>> expected;
  for (const std::vector<std::uint8_t>& pixels : WriteSceneImages(folder_, FrameCount))
    expected.push_back(ExpectedBgr(FrameWidth, FrameHeight, PngColour::Rgb, pixels));
  CaptureSource source = ParseSourceArgument(Path(SceneImages));
  source.rate = FrameRate{Rate, 1};
  source.live = true;  // as the windows play it
  const std::unique_ptr<VideoCapture> capture = CreateVideoCapture(source, BuildGeometry);

  const std::string recordingPath = Path("session.mkv");
  SessionRecording recording(BuildGeometry);
  recording.SetNominalRate(FrameRate{Rate, 1});
  std::string error;
  ASSERT_EQ(recording.Start(recordingPath, /*overwrite=*/false), std::nullopt);
  HandledFrames handled;
  SessionEvent select;
  std::int64_t handledBeforeSelection = 0;
  std::atomic<bool> ended{false};
  capture->SetEndOfStreamHandler([&] { ended = true; });
  {
    ProgramWindows windows(*capture, &handled, &recording);
    windows.Show();
    // A drag from the upper left to the lower right of the middle, a third of the way in.
    ASSERT_TRUE(ServeEventsUntil([&] { return handled.Count() >= FrameCount / 3; }));
    DisplayWidget& display = windows.Video().Display();
    const QPoint press(display.width() / 2 - 20, display.height() / 2 - 10);
    const QPoint release(display.width() / 2 + 20, display.height() / 2 + 6);
    handledBeforeSelection = handled.Count();
    QTest::mousePress(&display, Qt::LeftButton, {}, press);
    QTest::mouseMove(&display, release);
    QTest::mouseRelease(&display, Qt::LeftButton, {}, release);
    select.kind = SessionEvent::Kind::Select;
    select.left = press.x();
    select.top = press.y();
    select.right = release.x();
    select.bottom = release.y();
    ScaleToFrame(select.left, select.top, display.width(), display.height());
    ScaleToFrame(select.right, select.bottom, display.width(), display.height());
    EXPECT_EQ(windows.Video().Controller().Mode(), VideoMode::ManualTrack);
    // A few frames tracked before the dispatcher's button ends it: at least one of them through
    // to the worker's picture (a slow machine can drop several while the first pass runs).
    const std::int64_t handledAtSelection = handled.Count();
    EXPECT_TRUE(ServeEventsUntil([&] {
      return handled.Count() >= handledAtSelection + 5 && handled.FirstTracked().has_value();
    }));
    QTest::mouseClick(&windows.Dispatcher().WatchButton(), Qt::LeftButton);
    // A click that comes while the worker holds a frame waits for its picture: the windows
    // closed before that would leave it undone and unrecorded.
    EXPECT_TRUE(
        ServeEventsUntil([&] { return windows.Video().Controller().Mode() == VideoMode::Watch; }));

    EXPECT_TRUE(ServeEventsUntil([&] { return ended.load(); })) << "the sequence did not end";
    windows.Close();
  }
  ASSERT_EQ(recording.Finish(), std::nullopt);
  // A frame that comes before the window has checked the source's format is not handled: that
  // is the window's start, which a slow machine (or a sanitizer) can stretch. From the first
  // frame handled on, none may be lost.
  const std::int64_t handledCount = handled.Count();
  const std::int64_t first = FrameCount - handledCount;
  ASSERT_GE(first, 0);
  ASSERT_LT(first, handledBeforeSelection);
  EXPECT_EQ(recording.Summary(),
            "recorded " + std::to_string(handledCount) + " frames to " + recordingPath);

  // The events: a comment, the mark of a recorded session, the press, the move and the
  // release of the drag, each after the frame handled last before it, and the button; frames
  // the busy worker skipped may come in between.
  std::vector<std::string> events = Lines(SessionRecording::EventsPath(recordingPath));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].front(), '#');
  std::erase_if(events, [](const std::string& line) { return line.ends_with(":skipped"); });
  // And every frame recorded has its checksum, in the frames' order, right after it.
  std::vector<std::int64_t> checksummed;
  for (const std::string& line : events) {
    SessionEvent fact;
    if (ParseSessionEvent(line, fact) && fact.kind == SessionEvent::Kind::Checksum)
      checksummed.push_back(fact.frame);
  }
  ASSERT_EQ(checksummed.size(), static_cast<std::size_t>(handledCount));
  for (std::size_t i = 0; i < checksummed.size(); ++i)
    EXPECT_EQ(checksummed[i], static_cast<std::int64_t>(i));
  std::erase_if(
      events, [](const std::string& line) { return line.find(":checksum:") != std::string::npos; });
  ASSERT_EQ(events.size(), 6u) << ::testing::PrintToString(events);
  EXPECT_EQ(events[1], "0:recorded");
  SessionEvent press;
  SessionEvent move;
  SessionEvent logged;  // the release
  ASSERT_TRUE(ParseSessionEvent(events[2], press)) << events[2];
  ASSERT_TRUE(ParseSessionEvent(events[3], move)) << events[3];
  ASSERT_TRUE(ParseSessionEvent(events[4], logged)) << events[4];
  EXPECT_EQ(press.kind, SessionEvent::Kind::Press);
  EXPECT_EQ(move.kind, SessionEvent::Kind::Move);
  EXPECT_EQ(logged.kind, SessionEvent::Kind::Release);
  EXPECT_EQ(std::vector<std::int32_t>({press.left, press.top, logged.left, logged.top}),
            std::vector<std::int32_t>({select.left, select.top, select.right, select.bottom}));
  EXPECT_EQ(std::vector<std::int32_t>({move.left, move.top}),
            std::vector<std::int32_t>({select.right, select.bottom}));
  // Frames keep coming while the test drags: the selection came after the frames counted
  // before the press, and maybe a few more.
  EXPECT_GE(press.frame + 1, handledBeforeSelection);
  EXPECT_GE(logged.frame, press.frame);
  SessionEvent watch;
  ASSERT_TRUE(ParseSessionEvent(events[5], watch)) << events[5];
  EXPECT_EQ(watch.kind, SessionEvent::Kind::Watch);
  EXPECT_GE(watch.frame, logged.frame);

  // The recording reads back as the images' pixels.
  {
    CaptureSource file = ParseSourceArgument(recordingPath);
    file.live = false;
    const std::unique_ptr<VideoCapture> reader = CreateVideoCapture(file, BuildGeometry);
    ASSERT_EQ(reader->Open(), std::nullopt);
    std::vector<std::vector<std::uint8_t>> frames;
    std::atomic<bool> readToEnd{false};
    reader->SetFrameHandler([&](const std::uint8_t* data, std::size_t length, std::int64_t) {
      frames.emplace_back(data, data + length);
    });
    reader->SetEndOfStreamHandler([&] { readToEnd = true; });
    reader->SetErrorHandler([&](const Failure&) { readToEnd = true; });
    ASSERT_EQ(reader->Run(), std::nullopt);
    ASSERT_TRUE(ServeEventsUntil([&] { return readToEnd.load(); }));
    reader->Stop();
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(handledCount));
    for (std::size_t i = 0; i < frames.size(); ++i) {
      ASSERT_TRUE(frames[i] == expected[static_cast<std::size_t>(first) + i])
          << "recorded frame " << i << " is not image " << first + static_cast<std::int64_t>(i);
    }
  }

  // The replay of the recording with its events: live up to the selection, tracked after it.
  const std::string csv = Path("replay.csv");
  const auto options =
      ParseProgramOptions({"--headless", "--source", recordingPath, "--events",
                           SessionRecording::EventsPath(recordingPath), "--output", csv});
  ASSERT_TRUE(options) << options.failure();
  std::ostringstream errors;
  ASSERT_EQ(RunHeadlessReplay(*options, errors), 0) << errors.str();
  const std::vector<std::string> rows = Lines(csv);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(handledCount) + 1);
  const auto mode = [&](std::int64_t frame) {
    const std::string& row = rows.at(static_cast<std::size_t>(frame) + 1);
    const std::size_t comma = row.find(',');
    return row.substr(comma + 1, row.find(',', comma + 1) - comma - 1);
  };
  EXPECT_EQ(mode(logged.frame), "live");
  if (watch.frame > logged.frame) {  // else the button came right after the selection
    EXPECT_EQ(mode(logged.frame + 1), "manual");
    // The first frame after the selection is tracked alike: same template, same frame.
    const std::optional<FrameResult> live = handled.FirstTracked();
    ASSERT_TRUE(live) << "the window tracked no frame";
    const std::string& row = rows.at(static_cast<std::size_t>(logged.frame) + 2);
    const std::string rectangle = std::to_string(live->left) + "," + std::to_string(live->top) +
                                  "," + std::to_string(live->right) + "," +
                                  std::to_string(live->bottom) + ",";
    EXPECT_EQ(row.find(",manual," + rectangle), row.find(',')) << row << " vs " << rectangle;
  }
  if (watch.frame + 1 < handledCount) {
    EXPECT_EQ(mode(watch.frame + 1), "watch");
  }
}

}  // namespace
}  // namespace vantrel::testing
