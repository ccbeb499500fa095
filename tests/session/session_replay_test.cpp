// A whole session in the windows on the built-in test scene, with --output and --record as the
// program runs them: drags (one in live mode, one held while tracking, one during automatic
// tracking, one while the foreground is measured, one at the end), right presses, both dispatcher
// buttons, the automatic acquisition and the five-second timer that ends it, and a tracking worker
// slowed on purpose so that it skips frames. The headless replay of the recording with its events
// must give the live CSV back, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/common/program_options.h"
#include "app/replay/headless_replay.h"
#include "app/windows/live_track_output.h"
#include "app/windows/session_recording.h"
#include "core/frame_geometry.h"
#include "event_loop.h"
#include "platform/gst_video_capture.h"
#include "tests/session/dispatched_frames.h"
#include "tests/support/test_folder.h"
#include "ui/frame_observer_list.h"
#include "ui/qt/program_windows.h"
#include "ui/video_mode.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The second column of each row.
std::set<std::string> Modes(const std::vector<std::string>& rows) {
  std::set<std::string> modes;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::size_t comma = rows[i].find(',');
    modes.insert(rows[i].substr(comma + 1, rows[i].find(',', comma + 1) - comma - 1));
  }
  return modes;
}

// The ACTION of each "N:ACTION" line, up to its first colon.
std::set<std::string> Actions(const std::vector<std::string>& lines) {
  std::set<std::string> actions;
  for (const std::string& line : lines) {
    if (line.empty() || line.front() == '#') continue;
    const std::string action = line.substr(line.find(':') + 1);
    actions.insert(action.substr(0, action.find(':')));
  }
  return actions;
}

using SessionReplayTest = TestFolderTest;

TEST_F(SessionReplayTest, TheReplayOfARecordedSessionGivesItsLiveCsvByteForByte) {
  const std::string livePath = Path("live.csv");
  const std::string recordingPath = Path("session.mkv");
  const auto options =
      ParseProgramOptions({"--source", "test", "--output", livePath, "--record", recordingPath});
  ASSERT_TRUE(options) << options.failure();
  CaptureSource source = options->source;
  source.live = true;  // as the windows play it
  const std::unique_ptr<VideoCapture> capture = CreateVideoCapture(source, BuildGeometry);
  LiveTrackOutput output(BuildGeometry);
  ASSERT_EQ(output.Open(livePath), std::nullopt);
  SessionRecording recording(BuildGeometry);
  recording.SetNominalRate(options->source.rate);
  ASSERT_EQ(recording.Start(recordingPath, false), std::nullopt);
  DispatchedFrames frames;
  FrameObserverList observers({&frames, &output});
  {
    ProgramWindows windows(*capture, observers.Single(), &recording);
    VideoController& controller = windows.Video().Controller();
    // Each pass takes longer than a frame's interval: the worker skips frames, and actions
    // come while it is busy.
    controller.SetWorkerFactory([](FrameCore& core, SelectionRect rect, PostToMainThread post) {
      return std::make_shared<TrackingWorker>(
          core, rect.left, rect.top, rect.right, rect.bottom, std::move(post), [](PassPoint point) {
            if (point == PassPoint::BeforeDelivery)
              std::this_thread::sleep_for(std::chrono::milliseconds(45));
          });
    });
    windows.Show();
    DisplayWidget& display = windows.Video().Display();
    const auto waitFrames = [&](std::int64_t count) {
      const std::int64_t until = frames.Count() + count;
      return ServeEventsUntil([&] { return frames.Count() >= until; });
    };
    const auto waitMode = [&](VideoMode mode, bool is) {
      return ServeEventsUntil([&] { return (controller.Mode() == mode) == is; },
                              std::chrono::seconds(12));
    };
    const QPoint centre(display.width() / 2, display.height() / 2);
    // A drag over a few frames from `from` to `to`, held `hold` frames before the release.
    const auto drag = [&](QPoint from, QPoint to, std::int64_t hold) {
      QTest::mousePress(&display, Qt::LeftButton, {}, from);
      ASSERT_TRUE(waitFrames(1));
      QTest::mouseMove(&display, (from + to) / 2);
      ASSERT_TRUE(waitFrames(hold));
      QTest::mouseMove(&display, to);
      QTest::mouseRelease(&display, Qt::LeftButton, {}, to);
    };
    const auto rightPress = [&] {
      QTest::mousePress(&display, Qt::RightButton, {}, centre);
      QTest::mouseRelease(&display, Qt::RightButton, {}, centre);
    };

    // Tracking while the foreground is measured, the disc still on its way in (nothing is
    // acquired): the frames the busy worker skips show the measurement of its last pass.
    ASSERT_TRUE(waitFrames(4));
    QTest::mouseClick(&windows.Dispatcher().WatchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFrames(2));
    drag(centre + QPoint(-90, -40), centre + QPoint(-40, 10), 1);
    ASSERT_TRUE(waitMode(VideoMode::ManualTrack, true));
    ASSERT_TRUE(waitFrames(10));
    QTest::mouseClick(&windows.Dispatcher().WatchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitMode(VideoMode::Live, true));
    ASSERT_TRUE(waitFrames(4));
    drag(centre + QPoint(-40, -30), centre + QPoint(30, 20), 1);
    ASSERT_TRUE(waitMode(VideoMode::ManualTrack, true));
    ASSERT_TRUE(waitFrames(8));
    // Held while tracking: live rows with the selection drawn, then tracking again.
    drag(centre + QPoint(-20, -50), centre + QPoint(50, 10), 8);
    ASSERT_TRUE(waitMode(VideoMode::ManualTrack, true));
    ASSERT_TRUE(waitFrames(6));
    rightPress();
    ASSERT_TRUE(waitMode(VideoMode::Live, true));
    // The background while the disc is still on its way in; it is acquired in the middle, and
    // acquired again once the timer has ended the first run.
    QTest::mouseClick(&windows.Dispatcher().SnapshotButton(), Qt::LeftButton);
    ASSERT_TRUE(waitMode(VideoMode::AutoTrack, true)) << "no automatic acquisition";
    ASSERT_TRUE(waitMode(VideoMode::AutoTrack, false)) << "the five-second timer did not end it";
    ASSERT_TRUE(waitMode(VideoMode::AutoTrack, true)) << "no second acquisition";
    ASSERT_TRUE(waitFrames(6));
    drag(centre + QPoint(-30, -30), centre + QPoint(30, 30), 2);
    ASSERT_TRUE(waitMode(VideoMode::ManualTrack, true));
    ASSERT_TRUE(waitFrames(6));
    rightPress();
    QTest::mouseClick(&windows.Dispatcher().SnapshotButton(), Qt::LeftButton);
    QTest::mouseClick(&windows.Dispatcher().WatchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFrames(10));
    // The session ends with a frame in the worker's hands.
    drag(centre + QPoint(-30, -30), centre + QPoint(30, 30), 1);
    ASSERT_TRUE(waitMode(VideoMode::ManualTrack, true));
    ASSERT_TRUE(waitFrames(12));
    windows.Close();
  }
  capture->Stop();
  ASSERT_EQ(recording.Finish(), std::nullopt);
  ASSERT_EQ(output.Finish(*options, 0), std::nullopt);
  ASSERT_EQ(recording.Summary(),
            "recorded " + std::to_string(frames.Count()) + " frames to " + recordingPath)
      << "the recorder left frames out: the replay cannot match";

  const std::string eventsPath = SessionRecording::EventsPath(recordingPath);
  const std::string live = ReadWholeFile(livePath);
  // The session did what this test is about.
  const std::set<std::string> actions = Actions(Lines(ReadWholeFile(eventsPath)));
  for (const char* action :
       {"recorded", "press", "move", "release", "right", "measure", "watch", "timer", "skipped"}) {
    EXPECT_TRUE(actions.contains(action)) << "no " << action << " in the events";
  }
  EXPECT_EQ(Modes(Lines(live)), (std::set<std::string>{"live", "manual", "auto", "watch"}));

  const std::string replayPath = Path("replay.csv");
  const auto replay = ParseProgramOptions({"--headless", "--source", recordingPath, "--events",
                                           eventsPath, "--output", replayPath, "--no-progress"});
  ASSERT_TRUE(replay) << replay.failure();
  std::ostringstream errors;
  ASSERT_EQ(RunHeadlessReplay(*replay, errors), 0) << errors.str();
  EXPECT_EQ(errors.str(), "");
  const std::string replayed = ReadWholeFile(replayPath);
  if (replayed != live) {
    const std::vector<std::string> a = Lines(live);
    const std::vector<std::string> b = Lines(replayed);
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      const std::string left = i < a.size() ? a[i] : "(none)";
      const std::string right = i < b.size() ? b[i] : "(none)";
      ASSERT_EQ(left, right) << "line " << i << " of " << a.size() << " live, " << b.size()
                             << " replayed";
    }
  }
  EXPECT_TRUE(replayed == live);
}

}  // namespace
}  // namespace vantrel::testing
