// What FILE.json records beyond the command line, how frames missing from a stream are found,
// and how messages read after the program's name.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/common/program_options.h"
#include "app/common/run_settings_json.h"
#include "app/common/stderr_line.h"
#include "app/common/stream_gaps.h"

namespace vantrel::testing {
namespace {

ProgramOptions Parsed(const std::vector<std::string>& arguments) {
  std::string error;
  const auto options = ParseProgramOptions(arguments, error);
  EXPECT_TRUE(options) << error;
  return options.value_or(ProgramOptions{});
}

bool Holds(const std::string& json, const std::string& text) {
  return json.find(text) != std::string::npos;
}

const Geometry Small{320, 240};

// The rate recorded is the one the frames came at: an image sequence's as given, a video
// file's or a camera's own; --fps on anything but an image sequence is ignored and said so.
TEST(RunFactsTest, TheRateRecordedIsTheOneTheFramesCameAt) {
  struct Case {
    std::vector<std::string> arguments;
    StreamTiming timing;
    const char* fps;  // as FILE.json writes it
    bool note;        // --fps is said to be ignored
  };
  const Case cases[] = {
      {{"--source", "clip.mkv"}, {25, 1, -1}, "\"fps\": \"25\"", false},
      {{"--source", "clip.mkv", "--fps", "10"}, {30000, 1001, -1}, "\"fps\": \"30000/1001\"", true},
      {{"--source", "clip.mkv"}, {0, 0, -1}, "\"fps\": null", false},  // a variable rate
      {{"--source", "clip.mkv"}, {0, 1, -1}, "\"fps\": null", false},  // as GStreamer writes it
      {{"--device", "5"}, {15, 1, -1}, "\"fps\": \"15\"", false},
      {{"--source", "f%03d.png", "--fps", "12"}, {12, 1, -1}, "\"fps\": \"12\"", false},
      {{"--source", "f%03d.png"}, {30, 1, -1}, "\"fps\": \"30\"", false},
      {{"--source", "test", "--fps", "7"}, {30, 1, -1}, "\"fps\": \"30\"", true},
  };
  for (const Case& c : cases) {
    const ProgramOptions options = Parsed(c.arguments);
    RunFacts facts;
    facts.rate = UsedFrameRate(options.source, c.timing);
    const std::string json = RunSettingsJson(Small, options, 0, 0, facts);
    EXPECT_TRUE(Holds(json, c.fps)) << c.arguments[1] << "\n" << json;
    EXPECT_EQ(IgnoredOptionNote(options).empty(), !c.note) << c.arguments[1];
  }
}

TEST(RunFactsTest, ACameraIsRecordedByItsNumberAndAFileAsGiven) {
  for (const auto& [arguments, source, device] :
       std::vector<std::tuple<std::vector<std::string>, std::string, std::string>>{
           {{"--device", "5"}, "\"source\": null", "\"device\": 5"},
           {{}, "\"source\": null", "\"device\": 0"},
           {{"--source", "clip.mkv"}, "\"source\": \"clip.mkv\"", ""}}) {
    const std::string json = RunSettingsJson(Small, Parsed(arguments), 0, 0);
    EXPECT_TRUE(Holds(json, source)) << json;
    if (device.empty()) {
      EXPECT_FALSE(Holds(json, "\"device\"")) << json;
    } else {
      EXPECT_TRUE(Holds(json, device)) << json;
    }
  }
}

TEST(RunFactsTest, MissingFramesAndEventsThatNeverRanAreRecorded) {
  const ProgramOptions options = Parsed(
      {"--headless", "--source", "clip.mkv", "--event", "3:measure", "--event", "999:right"});
  RunFacts facts;
  EXPECT_TRUE(Holds(RunSettingsJson(Small, options, 150, 0, facts),
                    "\"events_not_run\": [],\n  \"frames_missing\": 0,\n"
                    "  \"first_missing_after_frame\": null,"));
  facts.framesMissing = 4;
  facts.firstMissingAfter = 36;
  facts.eventsNotRun = {options.events[1]};
  const std::string json = RunSettingsJson(Small, options, 146, 0, facts);
  EXPECT_TRUE(Holds(json, "\"events\": [\"3:measure\", \"999:right\"],")) << json;
  EXPECT_TRUE(Holds(json, "\"events_not_run\": [\"999:right\"],")) << json;
  EXPECT_TRUE(Holds(json, "\"frames_missing\": 4,")) << json;
  EXPECT_TRUE(Holds(json, "\"first_missing_after_frame\": 36,")) << json;
}

struct GapCase {
  const char* name;
  StreamTiming timing;
  std::vector<std::int64_t> timesNs;
  bool endedByItself;
  std::int64_t missing, firstAfter;
  int firstGapAt;  // the frame for which FrameAt says so; -1: none
  friend void PrintTo(const GapCase& c, std::ostream* out) { *out << c.name; }
};

class StreamGapsTest : public ::testing::TestWithParam<GapCase> {};

std::vector<std::int64_t> Times(int count, double intervalNs, double roundTo = 1) {
  std::vector<std::int64_t> times;
  for (int i = 0; i < count; ++i)
    times.push_back(
        static_cast<std::int64_t>(std::floor(i * intervalNs / roundTo + 0.5) * roundTo));
  return times;
}

std::vector<std::int64_t> Without(std::vector<std::int64_t> times, int first, int last) {
  times.erase(times.begin() + first, times.begin() + last);
  return times;
}

TEST_P(StreamGapsTest, FindsFramesMissingInTheMiddleAndAtTheEnd) {
  const GapCase& c = GetParam();
  StreamGaps gaps(c.timing);
  int firstGapAt = -1;
  for (std::size_t i = 0; i < c.timesNs.size(); ++i) {
    if (gaps.FrameAt(static_cast<std::int64_t>(i), c.timesNs[i])) {
      EXPECT_EQ(firstGapAt, -1) << "told twice";
      firstGapAt = static_cast<int>(i);
    }
  }
  if (c.endedByItself) gaps.Ended(c.timing.durationNs);
  EXPECT_EQ(gaps.Missing(), c.missing);
  EXPECT_EQ(gaps.FirstMissingAfter(), c.missing > 0 ? c.firstAfter : -1);
  EXPECT_EQ(firstGapAt, c.firstGapAt);
  EXPECT_EQ(gaps.Message().empty(), c.missing == 0);
}

constexpr double Ntsc = 1e9 * 1001 / 30000;

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamGapsTest,
    ::testing::Values(
        GapCase{"Whole", {25, 1, 6'000'000'000}, Times(150, 40e6), true, 0, -1, -1},
        // Matroska keeps milliseconds: 33 and 34 ms steps are no gap.
        GapCase{"WholeInMilliseconds",
                {30, 1, 5'000'000'000},
                Times(150, 1e9 / 30, 1'000'000),
                true,
                0,
                -1,
                -1},
        GapCase{"WholeNtsc", {30000, 1001, -1}, Times(90, Ntsc), true, 0, -1, -1},
        GapCase{"FourLostAfterFrame36",
                {30, 1, 5'000'000'000},
                Without(Times(150, 1e9 / 30, 1'000'000), 37, 41),
                true,
                4,
                36,
                37},
        GapCase{"TwoGapsCountTogether",
                {25, 1, 6'000'000'000},
                Without(Without(Times(150, 40e6), 100, 102), 10, 11),
                true,
                3,
                9,
                10},
        GapCase{"CutInHalf", {25, 1, 6'000'000'000}, Times(75, 40e6), true, 75, 74, -1},
        // Stopped early (--frames): the stream's end was never reached.
        GapCase{"StoppedBeforeTheEnd", {25, 1, 6'000'000'000}, Times(75, 40e6), false, 0, -1, -1},
        GapCase{"NoRateNoJudgement",
                {0, 0, 6'000'000'000},
                Without(Times(150, 40e6), 5, 50),
                true,
                0,
                -1,
                -1},
        GapCase{
            "GapAfterTheFirstFrame", {25, 1, -1}, Without(Times(10, 40e6), 1, 3), true, 2, 0, 1},
        GapCase{"UnknownLength", {25, 1, -1}, Times(75, 40e6), true, 0, -1, -1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(StreamGapsTest, TheMessageNamesTheFrameTheTimeAndTheCount) {
  StreamGaps gaps({25, 1, -1});
  for (const std::int64_t i : {0, 1, 2, 6}) gaps.FrameAt(i < 6 ? i : 3, i * 40'000'000);
  EXPECT_EQ(gaps.Message(),
            "the source lacks 3 frames (damaged or cut short): the first missing one follows "
            "frame 2, at 0.120000000 s; the frames after it are numbered without the missing ones");
  StreamGaps one({25, 1, -1});
  for (const std::int64_t i : {0, 2}) one.FrameAt(i == 0 ? 0 : 1, i * 40'000'000);
  EXPECT_EQ(one.Message(),
            "the source lacks 1 frame (damaged or cut short): the first missing one follows "
            "frame 0, at 0.040000000 s; the frames after it are numbered without the missing ones");
}

// After the program's name a message reads on in lower case; an abbreviation stays.
TEST(StderrLineTest, MessagesFollowTheProgramsNameInLowerCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"Cannot write x.csv: No such file", "cannot write x.csv: No such file"},
      {"Video file \"A.mkv\" cannot be read", "video file \"A.mkv\" cannot be read"},
      {"FFV1 cannot encode", "FFV1 cannot encode"},
      {"the source ended", "the source ended"},
      {"X", "x"},
      {"", ""}};
  for (const auto& [message, expected] : cases) EXPECT_EQ(AfterProgramName(message), expected);
}

}  // namespace
}  // namespace vantrel::testing
