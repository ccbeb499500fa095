// The frames' results in frame order: a taken frame's result held back until the worker's
// picture comes or can no longer come, the frames behind it held with it.
#include "ui/frame_result_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/track_csv.h"

namespace vantrel::testing {
namespace {

// Plays tables of steps against a FrameResultOrder and checks which results come out, in what
// order and after which step. The helpers build the steps: a frame decided on the spot, handed to
// a worker or skipped, a worker's picture, or a giving up. The test runs each case through a fresh
// order, takes out what is ready after every step and turns it into CSV rows. It compares the
// number of rows after each step and their text at the end, so an early release shows as well as a
// late one.
struct Step {
  enum class Kind { Decided, Handed, Skipped, Pictured, GiveUp } kind;
  std::int64_t timestampNs = 0;
  VideoMode mode = VideoMode::Live;
  FrameResult result;           // Decided and Pictured
  // A running total over the case, not the step's own yield: the second case expects 1, 1, 1, 1,
  // 4, 4, 5, as the picture in its fifth step frees the handed frame and the two skipped ones
  // behind it.
  std::int64_t readyAfter = 0;  // results out once the step has run
};

// A live or watch frame's result: the selection, and a measurement told apart by `radius`.
Step Decided(std::int64_t ms, VideoMode mode, std::int32_t left, std::int32_t radius,
             std::int64_t ready) {
  // Rectangle and centroid are derived from `left` and `radius`, so a row tells which step its
  // numbers came from: 10 ms, left 1 and radius 4 give the rectangle 1,2,3,4, the centroid 5,6 and
  // the time 0.010000000 s.
  FrameResult result;
  result.timeNs = ms * 1000000;
  result.mode = mode;
  result.left = left;
  result.top = left + 1;
  result.right = left + 2;
  result.bottom = left + 3;
  result.centroid = {radius + 1, radius + 2};
  result.radius = radius;
  result.density = 0.5;
  return {Step::Kind::Decided, result.timeNs, mode, result, ready};
}
Step Handed(std::int64_t ms, VideoMode mode, std::int64_t ready) {
  return {Step::Kind::Handed, ms * 1000000, mode, {}, ready};
}
Step Skipped(std::int64_t ms, VideoMode mode, std::int64_t ready) {
  return {Step::Kind::Skipped, ms * 1000000, mode, {}, ready};
}
// A worker's picture.
Step Pictured(VideoMode mode, std::int32_t left, std::int32_t score, bool lost,
              std::int64_t ready) {
  // The time 0 reaches no expected row: a picture goes out with the number and time of the frame
  // that awaits it. The fixed radius 9 gives every picture the measurement 10,11,9.
  Step step = Decided(0, mode, left, 9, ready);
  step.kind = Step::Kind::Pictured;
  step.result.tracked = true;
  step.result.score = score;
  step.result.lost = lost;
  return step;
}
Step GiveUp(std::int64_t ready) { return {Step::Kind::GiveUp, 0, VideoMode::Live, {}, ready}; }

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> rows;
};

// A row reads frame, mode, left, top, right, bottom, centroid, radius, density, seconds, score,
// lost. A frame that got nothing of its own leaves the rectangle, score and lost empty but still
// carries the latest measurement, which is all zeros until there has been one.
TEST(FrameResultOrderTest, GivesEachFrameOnceInArrivalOrder) {
  const SequenceCase cases[] = {
      {"live frames carry the selection",
       {Decided(10, VideoMode::Live, 1, 4, 1), Decided(20, VideoMode::Watch, 5, 6, 2)},
       {"0,live,1,2,3,4,5,6,4,0.5,0.010000000,,", "1,watch,5,6,7,8,7,8,6,0.5,0.020000000,,"}},
      {"dropped frames wait behind the taken one until its picture comes, and show the "
       "measurement after it",
       {Decided(10, VideoMode::Live, 1, 4, 1), Handed(20, VideoMode::ManualTrack, 1),
        Skipped(30, VideoMode::ManualTrack, 1), Skipped(40, VideoMode::ManualTrack, 1),
        Pictured(VideoMode::ManualTrack, 11, 700, false, 4), Handed(50, VideoMode::ManualTrack, 4),
        Pictured(VideoMode::ManualTrack, 12, 800, true, 5)},
       {"0,live,1,2,3,4,5,6,4,0.5,0.010000000,,",
        "1,manual,11,12,13,14,10,11,9,0.5,0.020000000,700,0",
        "2,manual,,,,,10,11,9,0.5,0.030000000,,", "3,manual,,,,,10,11,9,0.5,0.040000000,,",
        "4,manual,12,13,14,15,10,11,9,0.5,0.050000000,800,1"}},
      {"a picture that no frame awaits changes only the measurement",
       {Pictured(VideoMode::AutoTrack, 3, 50, false, 0), Skipped(10, VideoMode::AutoTrack, 1)},
       {"0,auto,,,,,10,11,9,0.5,0.010000000,,"}},
      {"a stopped worker's frame is given up at the next live frame",
       {Handed(10, VideoMode::ManualTrack, 0), Skipped(20, VideoMode::ManualTrack, 0),
        Decided(30, VideoMode::Live, 0, 2, 3), Pictured(VideoMode::ManualTrack, 7, 1, false, 3)},
       {"0,manual,,,,,0,0,0,0,0.010000000,,", "1,manual,,,,,0,0,0,0,0.020000000,,",
        "2,live,0,1,2,3,3,4,2,0.5,0.030000000,,"}},
      {"a replaced worker's frame is given up when the new one takes a frame",
       {Handed(10, VideoMode::ManualTrack, 0), Skipped(20, VideoMode::AutoTrack, 0),
        Handed(30, VideoMode::AutoTrack, 2), Pictured(VideoMode::AutoTrack, 4, 60, false, 3)},
       {"0,manual,,,,,0,0,0,0,0.010000000,,", "1,auto,,,,,0,0,0,0,0.020000000,,",
        "2,auto,4,5,6,7,10,11,9,0.5,0.030000000,60,0"}},
      {"giving up the awaited picture gives it up once",
       {Handed(10, VideoMode::ManualTrack, 0), Skipped(20, VideoMode::ManualTrack, 0), GiveUp(2),
        Pictured(VideoMode::ManualTrack, 7, 1, false, 2), GiveUp(2)},
       {"0,manual,,,,,0,0,0,0,0.010000000,,", "1,manual,,,,,0,0,0,0,0.020000000,,"}},
      {"a live frame that got nothing gives up the awaited picture and keeps the measurement",
       {Decided(10, VideoMode::Live, 1, 4, 1), Handed(20, VideoMode::ManualTrack, 1),
        Skipped(30, VideoMode::Live, 3)},
       {"0,live,1,2,3,4,5,6,4,0.5,0.010000000,,", "1,manual,,,,,5,6,4,0.5,0.020000000,,",
        "2,live,,,,,5,6,4,0.5,0.030000000,,"}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> rows;
    FrameResultOrder order;
    // Counts only the steps that bring a frame. Pictured and GiveUp take no number, so in the
    // second case the frame handed over at 50 ms is number 4 although it is the sixth step.
    std::int64_t frame = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      switch (step.kind) {
        case Step::Kind::Decided: {
          FrameResult result = step.result;
          result.frame = frame++;
          order.Decided(result);
          break;
        }
        case Step::Kind::Handed:
          order.Handed(frame++, step.timestampNs, step.mode);
          break;
        case Step::Kind::Skipped:
          order.Skipped(frame++, step.timestampNs, step.mode);
          break;
        case Step::Kind::Pictured:
          order.Pictured(step.result);
          break;
        case Step::Kind::GiveUp:
          order.GiveUp();
          break;
      }
      for (const FrameResult& result : order.TakeReady()) {
        // A result without a rectangle is a frame that got nothing of its own.
        EXPECT_EQ(result.skipped, !result.rectangle) << FormatTrackRow(result);
        rows.push_back(FormatTrackRow(result));
      }
      EXPECT_EQ(static_cast<std::int64_t>(rows.size()), step.readyAfter) << "after step " << i;
    }
    EXPECT_EQ(rows, c.rows);
  }
}

}  // namespace
}  // namespace vantrel::testing
