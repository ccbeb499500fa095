// The windows' live track rows: one per frame that reached the window, in arrival order, a
// taken frame's row held back until the worker's picture comes or can no longer come.
#include "app/windows/live_track_rows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/windows/live_track_output.h"
#include "ui/video_mode.h"

namespace vantrel::testing {
namespace {

struct Step {
  enum class Kind { Handed, Decided, Dispatched, Finish } kind;
  std::int64_t timestampNs = 0;
  VideoMode mode = VideoMode::Live;
  FrameDecision decision;
  std::int64_t writtenAfter = 0;  // rows out once the step has run
};

Step Handed(std::int64_t ms, VideoMode mode, std::int64_t written) {
  return {Step::Kind::Handed, ms * 1000000, mode, {}, written};
}
Step Dispatched(std::int64_t ms, VideoMode mode, std::int64_t written) {
  return {Step::Kind::Dispatched, ms * 1000000, mode, {}, written};
}
Step Finish(std::int64_t written) { return {Step::Kind::Finish, 0, VideoMode::Live, {}, written}; }

// A live or watch frame's decision: the selection, and a measurement told apart by `radius`.
Step Shown(VideoMode mode, std::int32_t left, std::int32_t radius, std::int64_t written) {
  FrameDecision decision;
  decision.mode = mode;
  decision.left = left;
  decision.top = left + 1;
  decision.right = left + 2;
  decision.bottom = left + 3;
  decision.centroid = {radius + 1, radius + 2};
  decision.radius = radius;
  decision.density = 0.5;
  return {Step::Kind::Decided, 0, VideoMode::Live, decision, written};
}

// A worker's picture.
Step Picture(VideoMode mode, std::int32_t left, std::int32_t score, bool lost,
             std::int64_t written) {
  Step step = Shown(mode, left, 9, written);
  step.decision.tracked = true;
  step.decision.score = score;
  step.decision.lost = lost;
  return step;
}

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> rows;
};

TEST(LiveTrackRowsTest, WritesEachFrameOnceInArrivalOrder) {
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
      EXPECT_EQ(static_cast<std::int64_t>(rows.size()), step.writtenAfter) << "after step " << i;
      EXPECT_EQ(order.RowsWritten(), static_cast<std::int64_t>(rows.size())) << "after step " << i;
    }
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(LiveTrackOutputTest, RefusesAFileItCannotCreate) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vantrel-no-folder-" + std::to_string(::getpid())) / "track.csv")
                               .string();
  LiveTrackOutput output(Geometry{320, 240, 30, 50});  // any size: no frame comes
  std::string error;
  EXPECT_FALSE(output.Open(path, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

}  // namespace
}  // namespace vantrel::testing
