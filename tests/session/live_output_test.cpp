// The windows' --output over a fast image sequence with a drag: one row per frame that reached
// the video window, numbered from 0 in arrival order, tracked rows with the worker's rectangle,
// rows of frames the busy worker skipped left empty, and the settings written at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/common/program_options.h"
#include "app/common/track_csv.h"
#include "app/windows/live_track_output.h"
#include "app/windows/session_actions.h"
#include "core/frame_geometry.h"
#include "event_loop.h"
#include "platform/gst_video_capture.h"
#include "tests/platform/png_writer.h"
#include "tests/session/dispatched_frames.h"
#include "tests/session/session_scene.h"
#include "tests/support/csv_fields.h"
#include "tests/support/test_folder.h"
#include "ui/frame_observer_list.h"
#include "ui/qt/program_windows.h"
#include "ui/session_event.h"
#include "ui/video_mode.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// At 240 frames a second the sequence lasts one second with 240 frames and half a second with 120,
// so the drag has to come early in it.
constexpr std::int32_t Rate = 240;
constexpr std::int32_t FrameCount = FrameWidth == 320 ? 240 : 120;

// Reads a text file into its lines without their line ends. A file that cannot be opened gives no
// lines, which the count of rows then reports.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using LiveOutputTest = TestFolderTest;

TEST_F(LiveOutputTest, EveryFrameThatReachesTheWindowHasOneRowInOrder) {
  WriteSceneImages(folder_, FrameCount);
  const std::string csv = Path("track.csv");
  const auto options = ParseProgramOptions(
      {"--source", Path(SceneImages), "--fps", std::to_string(Rate), "--output", csv});
  ASSERT_TRUE(options) << options.failure();
  const std::unique_ptr<VideoCapture> capture = CreateVideoCapture(options->source, BuildGeometry);

  LiveTrackOutput output(BuildGeometry);
  ASSERT_EQ(output.Open(options->outputPath), std::nullopt);
  DispatchedFrames dispatched;
  FrameObserverList observers({&dispatched, &output});
  std::atomic<bool> ended{false};
  capture->SetEndOfStreamHandler([&] { ended = true; });
  SessionActions actions;  // the user's actions, for the settings file
  {
    // The windows hold the capture, the observers and the actions by reference, so they live in an
    // inner block and are gone before the output is finished and its file read.
    ProgramWindows windows(*capture, observers.Single(), &actions);
    windows.Show();
    // Waiting for a quarter of the frames, 60 of 240, gives live rows before the drag and leaves
    // the rest for tracking.
    ASSERT_TRUE(ServeEventsUntil([&] { return dispatched.Count() >= FrameCount / 4; }));
    DisplayWidget& display = windows.Video().Display();
    // The drag spans 40 by 16 widget pixels, from 20 left of and 10 above the middle to 20 right
    // of and 6 below it.
    const QPoint press(display.width() / 2 - 20, display.height() / 2 - 10);
    const QPoint release(display.width() / 2 + 20, display.height() / 2 + 6);
    QTest::mousePress(&display, Qt::LeftButton, {}, press);
    QTest::mouseMove(&display, release);
    QTest::mouseRelease(&display, Qt::LeftButton, {}, release);
    ASSERT_EQ(windows.Video().Controller().Mode(), VideoMode::ManualTrack);
    // The worker's picture needs the main thread: while it is held up here the worker stays
    // busy with the first frame after the drag and skips the frames after it.
    const std::int64_t atDrag = dispatched.Count();
    // Sleeps instead of serving events, which would let the worker go on. Of the four frames
    // awaited the worker can be busy with the first, which leaves room for the two skipped rows
    // demanded below. The deadline keeps a stopped sequence from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (dispatched.Count() < atDrag + 4 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(dispatched.Count(), atDrag + 4) << "the sequence stopped after the drag";
    // Serving events again frees the worker, so that later frames get tracked rows.
    EXPECT_TRUE(ServeEventsUntil([&] { return ended.load(); })) << "the sequence did not end";
    windows.Close();
  }
  // The parsed options know nothing of the drag, so the recorded actions are put into a copy, and
  // Finish gets that copy for the settings.
  ProgramOptions used = *options;
  used.events = actions.Events();
  ASSERT_EQ(output.Finish(used, 0), std::nullopt);

  const std::vector<std::string> lines = Lines(csv);
  const std::int64_t frames = dispatched.Count();
  // One line more than the frames, for the header.
  ASSERT_EQ(static_cast<std::int64_t>(lines.size()), frames + 1);
  EXPECT_EQ(lines[0], TrackCsvHeader);
  EXPECT_EQ(output.RowsWritten(), frames);
  std::int64_t liveRows = 0, trackedRows = 0, skippedRows = 0;
  // Starts below zero so that a first time of 0 passes; after that each time must be strictly
  // later than the one before.
  double previousTime = -1;
  for (std::int64_t i = 0; i < frames; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i) + 1];
    const std::vector<std::string> fields = SplitFields(line);
    ASSERT_EQ(fields.size(), 13u) << line;
    EXPECT_EQ(fields[0], std::to_string(i)) << line;
    const double time = std::stod(fields[10]);
    EXPECT_GT(time, previousTime) << line;
    previousTime = time;
    // Fields 2 to 5 are the rectangle. A live row has it but leaves fields 11 and 12 empty, while
    // a tracked row fills all six.
    const bool hasRectangle =
        !fields[2].empty() && !fields[3].empty() && !fields[4].empty() && !fields[5].empty();
    if (fields[1] == "live") {
      ++liveRows;
      EXPECT_TRUE(hasRectangle) << line;
      EXPECT_TRUE(fields[11].empty() && fields[12].empty()) << line;
    } else {
      ASSERT_EQ(fields[1], "manual") << line;
      const bool scored = !fields[11].empty() && !fields[12].empty();
      if (hasRectangle && scored) {
        ++trackedRows;
      } else {
        // A row with only some of the six fields filled lands here too and fails the check: a
        // manual row is either complete or empty.
        ++skippedRows;
        EXPECT_TRUE(fields[2].empty() && fields[3].empty() && fields[4].empty() &&
                    fields[5].empty() && fields[11].empty() && fields[12].empty())
            << line;
      }
    }
  }
  // Without these counts the loop would pass even if one kind of row never occurred.
  EXPECT_GT(liveRows, 0);
  EXPECT_GT(trackedRows, 0);
  EXPECT_GE(skippedRows, 2);

  const std::vector<std::string> settings = Lines(csv + ".json");
  std::string json;
  for (const std::string& line : settings) json += line + "\n";
  EXPECT_NE(json.find("\"exit_status\": 0"), std::string::npos) << json;
  // The comma closes the number: without it 24 would also be found in 240.
  EXPECT_NE(json.find("\"frames_handled\": " + std::to_string(frames) + ","), std::string::npos)
      << json;
  // The drag, after the frame that came last before it, as a replay takes it: its press, the
  // moves that changed the selection, its release; no frame the worker skipped.
  const std::string start = "\"events\": [\"";
  // The search text includes the first event's opening quote, so an empty list fails here.
  const std::size_t first = json.find(start);
  ASSERT_NE(first, std::string::npos) << json;
  const std::size_t end = json.find("\"]", first);
  ASSERT_NE(end, std::string::npos) << json;
  std::vector<SessionEvent> events;
  std::string list = json.substr(first + start.size(), end - first - start.size());
  // The list runs from inside the first quote to before the last one, such as a", "b. The quote at
  // 1 ends a, the next at 4 opens b, and reading goes on at 5; no further quote means the last
  // event.
  for (std::size_t from = 0; from <= list.size();) {
    const std::size_t quote = list.find('"', from);
    const std::string text = list.substr(from, quote == std::string::npos ? quote : quote - from);
    SessionEvent event;
    ASSERT_TRUE(ParseSessionEvent(text, event)) << text << " in " << json;
    events.push_back(event);
    if (quote == std::string::npos) break;
    from = list.find('"', quote + 1);
    if (from == std::string::npos) break;
    ++from;
  }
  // A press and a release are the least a drag leaves; moves between them are not required.
  ASSERT_GE(events.size(), 2u) << json;
  EXPECT_EQ(events.front().kind, SessionEvent::Kind::Press) << json;
  EXPECT_EQ(events.back().kind, SessionEvent::Kind::Release) << json;
  for (const SessionEvent& event : events) {
    // Rows count from 0, so an event's frame must be below the number of frames to have a row.
    EXPECT_LT(event.frame, frames) << json;
    EXPECT_NE(event.kind, SessionEvent::Kind::Skipped) << json;
  }
}

}  // namespace
}  // namespace vantrel::testing
