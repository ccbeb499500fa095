// What FILE.json records beyond the command line, what a live session's actions become, and
// how frames missing from a stream are found.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/program_options.h"
#include "app/run_settings_json.h"
#include "app/session_actions.h"
#include "app/stderr_line.h"
#include "app/stream_gap_report.h"
#include "app/stream_gaps.h"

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

class RecordingLog : public SessionLog {
 public:
  void FrameArrived(const std::uint8_t*, std::size_t, std::int64_t) override { ++frames; }
  void UserActed(const SessionEvent& event) override { events.push_back(event); }
  int frames = 0;
  std::vector<SessionEvent> events;
};

// Each action follows the frame that came last before it (the first frame when none had), as
// a recording numbers it; the recording gets every call unchanged.
TEST(SessionActionsTest, ActionsAreNumberedByTheFramesBeforeThemAndPassedOn) {
  RecordingLog recording;
  SessionActions actions(&recording);
  SessionEvent measure;
  measure.kind = SessionEvent::Kind::Measure;
  actions.UserActed(measure);
  const std::uint8_t pixel = 0;
  for (int i = 0; i < 3; ++i) actions.FrameArrived(&pixel, 1, i);
  SessionEvent select;
  select.kind = SessionEvent::Kind::Select;
  select.left = 1;
  select.top = 2;
  select.right = 30;
  select.bottom = 40;
  actions.UserActed(select);
  std::vector<std::string> texts;
  for (const SessionEvent& event : actions.Events()) texts.push_back(EventText(event));
  EXPECT_EQ(texts, (std::vector<std::string>{"0:measure", "2:select:1,2,30,40"}));
  EXPECT_EQ(recording.frames, 3);
  ASSERT_EQ(recording.events.size(), 2u);
  EXPECT_EQ(recording.events[1], select);
  SessionActions alone;  // without a recording
  alone.UserActed(select);
  EXPECT_EQ(alone.Events().size(), 1u);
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

// Only the timing matters to the report.
class TimedCapture final : public CaptureGraph {
 public:
  explicit TimedCapture(StreamTiming timing) : timing_(timing) {}
  bool Open(std::string&) override { return true; }
  MediaTypeList MediaTypes() override { return {}; }
  void SetFormat(const MediaType&) override {}
  bool Run(std::string&) override { return true; }
  void Start(ConnectedHandler) override {}
  void GetGrabSize(std::int32_t& width, std::int32_t& height) override { width = height = 0; }
  void SetFrameHandler(FrameHandler) override {}
  void SetOtherSizeFrameHandler(OtherSizeFrameHandler) override {}
  void SetErrorHandler(CaptureErrorHandler) override {}
  void SetEndOfStreamHandler(EndOfStreamHandler) override {}
  StreamTiming Timing() override { return timing_; }
  void Stop() override {}

 private:
  StreamTiming timing_;
};

class KeptErrors final : public ErrorReport {
 public:
  void ReportError(const std::string& message) override { messages.push_back(message); }
  std::vector<std::string> messages;
};

// The windows tell the first gap once, as a sentence; every frame still goes on.
TEST(StreamGapReportTest, TheFirstGapIsToldInTheWindowOnce) {
  TimedCapture capture({25, 1, -1});
  KeptErrors errors;
  StreamGapReport report(capture);
  report.SetErrorReport(&errors);
  for (const std::int64_t time : {0, 40, 80, 200, 240, 400, 440})
    EXPECT_TRUE(report.FrameArriving(time * 1'000'000));
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0],
            "The source lacks 2 frames (damaged or cut short): the first missing one follows "
            "frame 2, at 0.120000000 s; the frames after it are numbered without the missing "
            "ones");
}

}  // namespace
}  // namespace vantrel::testing
