/*
 * Checks how a command line becomes program options, how replay events turn back into text, and
 * how one frame's result becomes a CSV row. The option tests hand plain argument lists to
 * ParseProgramOptions and then look at the parsed fields or at the failure's text. The row tests
 * fill in a FrameResult by hand and compare whole strings, which makes column order and number
 * formatting part of what is fixed. The tests share no state, so they can run in any order.
 */
#include "app/common/program_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/common/track_csv.h"
#include "ui/video_mode.h"

namespace vantrel::testing {
namespace {

// The arguments come without the program's name: the empty list stands for a start with no
// options.
struct ArgumentsCase {
  std::vector<std::string> arguments;
  bool accepted;
};

// Rules between options are tested as well as single values: an option can be fine by itself and
// still be refused for lack of another, as --overwrite is without --record.
TEST(ProgramOptionsTest, AcceptsTheDocumentedCommandLinesOnly) {
  const ArgumentsCase cases[] = {
      {{}, true},
      {{"--device", "1"}, true},
      {{"--source", "test"}, true},
      {{"--source", "clip.mp4", "--fps", "25"}, true},
      {{"--source", "test", "--output", "live.csv"}, true},  // the windows write it live
      {{"--output"}, false},                                 // missing value
      {{"--headless", "--source", "test", "--frames", "300", "--event", "10:select:1,2,30,40",
        "--event", "10:right", "--event", "11:measure", "--event", "12:watch", "--output", "t.csv"},
       true},
      {{"--headless", "--source", "f%05d.png", "--fps", "30000/1001"}, true},
      {{"--help"}, true},
      {{"--headless"}, false},                         // no source
      {{"--headless", "--device", "0"}, false},        // a camera is not a recording
      {{"--source", "test", "--device", "0"}, false},  // two sources
      {{"--frames", "5"}, false},                      // replay options need --headless
      {{"--headless", "--source", "test", "--frames", "-1"}, false},
      {{"--headless", "--source", "test", "--frames"}, false},  // missing value
      {{"--headless", "--source", "test", "--event", "3:jump"}, false},
      {{"--headless", "--source", "test", "--event", "3:select:1,2,3"}, false},
      {{"--headless", "--source", "test", "--event", "x:right"}, false},
      {{"--headless", "--source", "test", "--fps", "0"}, false},
      {{"--headless", "--source", "test", "--loss-threshold", "0.75", "--progress"}, true},
      {{"--headless", "--source", "test", "--loss-threshold", "2e-1", "--no-progress"}, true},
      {{"--headless", "--source", "test", "--loss-threshold", "0"}, false},
      {{"--headless", "--source", "test", "--loss-threshold", "-0.5"}, false},
      {{"--headless", "--source", "test", "--loss-threshold", "0,5"}, false},  // a dot only
      {{"--headless", "--source", "test", "--loss-threshold", "inf"}, false},
      {{"--headless", "--source", "test", "--loss-threshold", "nan"}, false},
      {{"--headless", "--source", "test", "--loss-threshold"}, false},
      {{"--loss-threshold", "0.5"}, true},  // the windows judge their track too
      {{"--source", "test", "--loss-threshold", "0"}, false},
      {{"--progress"}, false},
      {{"--device", "first"}, false},
      {{"--bogus"}, false},
      {{"--source", "test", "--record", "r.mkv", "--overwrite"}, true},
      {{"--source", "test", "--overwrite"}, false},   // nothing to overwrite
      {{"--source", "test", "--output", "-"}, true},  // standard output
  };
  // EXPECT, not ASSERT, so that one wrong line does not hide the outcome of those after it.
  for (const ArgumentsCase& c : cases) {
    const auto options = ParseProgramOptions(c.arguments);
    // Read before the outcome is known, so failure() must be callable on an accepted result too;
    // the text is judged only for refused lines.
    const std::string error = options.failure().Text();
    std::string line;
    for (const auto& argument : c.arguments) line += argument + " ";
    EXPECT_EQ(options.has_value(), c.accepted) << line;
    if (!c.accepted) {
      EXPECT_FALSE(error.empty()) << line;
      // The reason has to fit on one line.
      EXPECT_EQ(error.find('\n'), std::string::npos) << line;
    }
  }
}

// The first camera is number 0, also when named; nothing recorded about a rate that was not
// given.
TEST(ProgramOptionsTest, DeviceZeroIsTheFirstCamera) {
  // Both the explicit 0 and the empty command line must give the same source, so one loop body
  // checks both.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--device", "0"}, std::vector<std::string>{}}) {
    const auto options = ParseProgramOptions(arguments);
    ASSERT_TRUE(options) << options.failure();
    EXPECT_EQ(options->source.kind, CaptureSource::Kind::Device);
    EXPECT_EQ(options->source.deviceIndex, 0);
    EXPECT_FALSE(options->rateGiven);
  }
  // The counterpart with a rate: rateGiven turns true even though --fps stands beside a camera, so
  // the parser keeps the fact and does not refuse the pair.
  const auto rated = ParseProgramOptions({"--device", "1", "--fps", "15"});
  ASSERT_TRUE(rated) << rated.failure();
  EXPECT_EQ(rated->source.deviceIndex, 1);
  EXPECT_TRUE(rated->rateGiven);
}

// Two events on the same frame 7 are used because there only the order on the command line can
// tell which comes first. The four numbers of a selection are left, top, right, bottom; a negative
// left is accepted and kept as -5, not clamped to the frame.
TEST(ProgramOptionsTest, ReplayEventsKeepTheirOrderAndValues) {
  const auto options = ParseProgramOptions(
      {"--headless", "--source", "test", "--event", "7:select:-5,2,30,40", "--event", "7:right"});
  ASSERT_TRUE(options) << options.failure();
  EXPECT_FALSE(options->source.live);
  // ASSERT, since the lines below index the list and would read past its end if an event were
  // lost.
  ASSERT_EQ(options->events.size(), 2u);
  EXPECT_EQ(options->events[0].kind, ReplayEvent::Kind::Select);
  EXPECT_EQ(options->events[0].frame, 7);
  EXPECT_EQ(options->events[0].left, -5);
  EXPECT_EQ(options->events[0].bottom, 40);
  EXPECT_EQ(options->events[1].kind, ReplayEvent::Kind::Right);
}

TEST(ProgramOptionsTest, TheLossThresholdAndProgressChoiceAreKept) {
  const auto chosen = ParseProgramOptions(
      {"--headless", "--source", "clip.mkv", "--loss-threshold", "0.75", "--no-progress"});
  ASSERT_TRUE(chosen) << chosen.failure();
  // 0.75 has an exact binary form, so plain equality is fair here.
  EXPECT_EQ(chosen->lossThreshold, 0.75);
  // The choice has three states: true, false, and empty when neither option was given. The empty
  // state is checked below, so a default must not be filled in by the parser.
  EXPECT_EQ(chosen->progress, std::optional<bool>(false));
  EXPECT_EQ(chosen->sourceArgument, "clip.mkv");
  const auto defaults = ParseProgramOptions({"--headless", "--source", "test"});
  ASSERT_TRUE(defaults) << defaults.failure();
  EXPECT_EQ(defaults->lossThreshold, DefaultLossThreshold);
  EXPECT_FALSE(defaults->progress.has_value());
  // The windows take it too: their live CSV has the lost column.
  const auto windows = ParseProgramOptions({"--source", "test", "--loss-threshold", "0.3"});
  ASSERT_TRUE(windows) << windows.failure();
  // 0.3 has no exact binary form; equality holds because the parser must round to the same nearest
  // double as the compiler does for the literal.
  EXPECT_EQ(windows->lossThreshold, 0.3);
}

// Events written back as they are given, for the settings file.
TEST(ProgramOptionsTest, EventsReadBackAsTheirText) {
  // One text of each event kind, with frames out of order (7, 0, 12, 3), so that sorting them by
  // frame would fail the test as surely as a changed spelling.
  const std::vector<std::string> texts = {"7:select:-5,2,30,40", "0:right", "12:measure",
                                          "3:watch"};
  std::vector<std::string> arguments = {"--headless", "--source", "test"};
  for (const std::string& text : texts) {
    arguments.push_back("--event");
    arguments.push_back(text);
  }
  const auto options = ParseProgramOptions(arguments);
  ASSERT_TRUE(options) << options.failure();
  ASSERT_EQ(options->events.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(EventText(options->events[i]), texts[i]);
}

// The text must carry enough digits for strtod to return the identical double. 1.0 / 3.0 needs
// about sixteen of them, and 1e-300 shows that very small values must not collapse to 0.
TEST(TrackCsvTest, DensitiesReadBackAsTheSameDouble) {
  const double values[] = {0.0, 522.1325, 1.0 / 3.0, 2782.1111111111113, 1e-300, 123456789.0};
  for (double value : values) {
    const std::string text = FormatDensity(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  EXPECT_EQ(FormatDensity(std::numeric_limits<double>::infinity()), "inf");
  // A whole number gets no decimal point or trailing zeros.
  EXPECT_EQ(FormatDensity(0.0), "0");
}

// A result becomes a row the same way for the replay and the windows: its rectangle when it
// has one, its measurement always, its score and loss for a tracking pass only.
TEST(TrackCsvTest, AResultBecomesTheRowOfItsFrame) {
  // One result serves all cases. Score 417 and lost stay set even where tracked is false, so the
  // empty last columns prove that the flag decides, not the values; the same goes for the
  // rectangle.
  FrameResult result;
  result.frame = 12;
  result.timeNs = 400'000'000;
  result.left = 10;
  result.top = 20;
  result.right = 50;
  result.bottom = 60;
  result.score = 417;
  result.lost = true;
  result.centroid = {31, 42};
  result.radius = 7;
  result.density = 522.5;
  struct Case {
    VideoMode mode;
    bool rectangle, tracked;
    const char* line;
  };
  // The columns are frame, mode, left, top, right, bottom, the centroid's two coordinates, radius,
  // density, time in seconds, score and lost. The time always has nine decimals: 400'000'000 ns
  // reads 0.400000000. A missing value leaves its column empty but keeps the comma, so every row
  // has thirteen columns.
  const Case cases[] = {
      {VideoMode::ManualTrack, true, true, "12,manual,10,20,50,60,31,42,7,522.5,0.400000000,417,1"},
      {VideoMode::AutoTrack, true, true, "12,auto,10,20,50,60,31,42,7,522.5,0.400000000,417,1"},
      {VideoMode::Live, true, false, "12,live,10,20,50,60,31,42,7,522.5,0.400000000,,"},
      {VideoMode::Watch, true, false, "12,watch,10,20,50,60,31,42,7,522.5,0.400000000,,"},
      {VideoMode::ManualTrack, false, false, "12,manual,,,,,31,42,7,522.5,0.400000000,,"},
  };
  for (const Case& c : cases) {
    result.mode = c.mode;
    result.rectangle = c.rectangle;
    result.tracked = c.tracked;
    EXPECT_EQ(FormatTrackRow(result), c.line);
  }
  // Zero is a value, not a gap: frame 0, time 0 and lost = false are written as 0, 0.000000000 and
  // 0, while an untracked frame leaves the lost column empty.
  result.frame = 0;
  result.timeNs = 0;
  result.mode = VideoMode::AutoTrack;
  result.rectangle = result.tracked = true;
  result.lost = false;
  EXPECT_EQ(FormatTrackRow(result), "0,auto,10,20,50,60,31,42,7,522.5,0.000000000,417,0");
}

}  // namespace
}  // namespace vantrel::testing
