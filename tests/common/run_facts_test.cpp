// What FILE.json records beyond the command line, how frames missing from a stream are found,
// and how messages read after the program's name.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/common/frame_checksum.h"
#include "app/common/frame_damage.h"
#include "app/common/program_options.h"
#include "app/common/run_settings_json.h"
#include "app/common/stream_gaps.h"
#include "core/failure.h"

namespace vantrel::testing {
namespace {

// An ASSERT cannot be used in a function that returns a value, so a refused command line is
// recorded as a failure and the test goes on with default options.
ProgramOptions Parsed(const std::vector<std::string>& arguments) {
  const auto options = ParseProgramOptions(arguments);
  EXPECT_TRUE(options) << options.failure();
  return options.value_or(ProgramOptions{});
}

// Searches the raw text, not the parsed JSON, so spacing and quoting count. Callers often include
// the comma after a number or list to pin its end: "4," does not match 40.
bool Holds(const std::string& json, const std::string& text) {
  return json.find(text) != std::string::npos;
}

// The geometry is passed in, so the expected texts do not depend on the size this test was built
// for.
const Geometry Small{320, 240};

// The rate recorded is the one the frames came at: an image sequence's as given, a video
// file's or a camera's own; --fps on anything but an image sequence is ignored and said so.
TEST(RunFactsTest, TheRateRecordedIsTheOneTheFramesCameAt) {
  // The arguments are what the user asked for, the timing is what the stream reported; the case
  // says which of the two reaches the file.
  struct Case {
    std::vector<std::string> arguments;
    StreamTiming timing;
    const char* fps;  // as FILE.json writes it
    bool note;        // --fps is said to be ignored
  };
  // With --fps 10 on a video file the stream's 30000/1001 is recorded and the note is due. A
  // denominator of 1 is left out, so 25/1 reads "25". A numerator of 0 means no rate, whatever the
  // denominator, and gives null instead of "0".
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
    // UsedFrameRate settles the rate first and the JSON writer gets it through the facts, the same
    // two steps for all kinds of source.
    facts.rate = UsedFrameRate(options.source, c.timing);
    const std::string json = RunSettingsJson(Small, options, 0, 0, facts);
    // Each case has at least two arguments, so the second, the source or device, can label a
    // failure.
    EXPECT_TRUE(Holds(json, c.fps)) << c.arguments[1] << "\n" << json;
    EXPECT_EQ(IgnoredOptionNote(options).empty(), !c.note) << c.arguments[1];
  }
}

TEST(RunFactsTest, ACameraIsRecordedByItsNumberAndAFileAsGiven) {
  // An empty device text means that the member must be absent altogether, not null. For a camera
  // it is the other way round with the source, which stays in the file as null; no arguments at
  // all mean device 0.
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

// A recording's checksums are facts about its frames, not events: FILE.json counts the frames
// compared instead of listing every checksum.
TEST(RunFactsTest, ChecksumsAreNotListedAsEvents) {
  // The checksum is added to the parsed options by hand and put among the events not run too, so
  // both lists have to filter it out. The real event 3:measure must survive in the first list.
  ProgramOptions options = Parsed({"--headless", "--source", "clip.mkv", "--event", "3:measure"});
  SessionEvent checksum;
  checksum.kind = SessionEvent::Kind::Checksum;
  checksum.frame = 4;
  checksum.checksum = 0x1234abcd;
  options.events.push_back(checksum);
  RunFacts facts;
  facts.eventsNotRun = {checksum};
  facts.framesChecked = 4;
  const std::string json = RunSettingsJson(Small, options, 4, 0, facts);
  // The closing bracket and comma show that nothing follows 3:measure in the list.
  EXPECT_TRUE(Holds(json, "\"events\": [\"3:measure\"],")) << json;
  EXPECT_TRUE(Holds(json, "\"events_not_run\": [],")) << json;
  EXPECT_TRUE(Holds(json, "\"frames_checked\": 4,")) << json;
  EXPECT_FALSE(Holds(json, "1234abcd")) << json;
}

// First the defaults, where nothing is missing and the first missing frame is null, not -1; then
// the same options with facts filled in. The numbers fit together: 150 frames less 4 missing
// leaves 146 handled.
TEST(RunFactsTest, MissingFramesAndEventsThatNeverRanAreRecorded) {
  const ProgramOptions options = Parsed(
      {"--headless", "--source", "clip.mkv", "--event", "3:measure", "--event", "999:right"});
  RunFacts facts;
  EXPECT_TRUE(Holds(RunSettingsJson(Small, options, 150, 0, facts),
                    "\"events_not_run\": [],\n  \"frames_missing\": 0,\n"
                    "  \"first_missing_after_frame\": null,"));
  facts.framesMissing = 4;
  facts.firstMissingAfter = 36;
  // An event that never ran stays in "events" as it was given and is listed again in
  // "events_not_run", so the first list still repeats the command line.
  facts.eventsNotRun = {options.events[1]};
  const std::string json = RunSettingsJson(Small, options, 146, 0, facts);
  EXPECT_TRUE(Holds(json, "\"events\": [\"3:measure\", \"999:right\"],")) << json;
  EXPECT_TRUE(Holds(json, "\"events_not_run\": [\"999:right\"],")) << json;
  EXPECT_TRUE(Holds(json, "\"frames_missing\": 4,")) << json;
  EXPECT_TRUE(Holds(json, "\"first_missing_after_frame\": 36,")) << json;
}

// The file's layout: one member a line in a fixed order, lists on one line, numbers as the
// shortest text that reads back the same.
TEST(RunFactsTest, TheSettingsFileKeepsItsLayout) {
  // Sets every optional fact, so that this text shows each member with a value; the camera's text
  // below shows them at their defaults.
  const ProgramOptions file =
      Parsed({"--headless", "--source", "clip/frame%05d.png", "--fps", "25", "--frames", "300",
              "--event", "30:measure", "--event", "60:select:1,2,30,40", "--loss-threshold", "2"});
  // No rate is set in these facts, yet the file must say "25": for an image sequence the writer
  // falls back on the rate given with --fps.
  RunFacts facts;
  facts.framesMissing = 3;
  facts.firstMissingAfter = 7;
  facts.framesDamaged = 5;
  facts.firstDamagedFrame = 11;
  facts.framesChecked = 118;
  facts.eventsNotRun = {file.events[1]};
  facts.failure = "cannot write x.csv: No space left on device";
  facts.interrupted = "SIGINT";
  facts.rowsNotWritten = 4;
  facts.firstUnmatchedFrame = 9;
  // Written with one decimal, so 42.37 becomes 42.4.
  facts.recordingMinutesLeft = 42.37;
  const std::string json = RunSettingsJson(Small, file, 120, 2, facts);
  // The version is taken from the output itself, so a new version does not break the comparison.
  // Parsing also proves the text to be JSON, and at() throws if the member is absent.
  const std::string version = nlohmann::json::parse(json).at("version");
  // The last two arguments of the call, 120 and 2, come back as frames_handled and exit_status.
  // The threshold 2 is written without a decimal point.
  EXPECT_EQ(json,
            "{\n"
            "  \"program\": \"vantrel-320x240\",\n"
            "  \"version\": \"" +
                version +
                "\",\n"
                "  \"geometry\": \"320x240\",\n"
                "  \"source\": \"clip/frame%05d.png\",\n"
                "  \"fps\": \"25\",\n"
                "  \"frames\": 300,\n"
                "  \"events\": [\"30:measure\", \"60:select:1,2,30,40\"],\n"
                "  \"events_not_run\": [\"60:select:1,2,30,40\"],\n"
                "  \"frames_missing\": 3,\n"
                "  \"first_missing_after_frame\": 7,\n"
                "  \"frames_damaged\": 5,\n"
                "  \"first_damaged_frame\": 11,\n"
                "  \"frames_checked\": 118,\n"
                "  \"loss_threshold\": 2,\n"
                "  \"frames_handled\": 120,\n"
                "  \"failure\": \"cannot write x.csv: No space left on device\",\n"
                "  \"interrupted\": \"SIGINT\",\n"
                "  \"rows_not_written\": 4,\n"
                "  \"first_frame_not_matching_session\": 9,\n"
                "  \"recording_minutes_left\": 42.4,\n"
                "  \"exit_status\": 2\n"
                "}\n");
  const std::string camera =
      RunSettingsJson(Small, Parsed({"--device", "1", "--loss-threshold", "0.0001"}), 0, 0);
  // Starts at the geometry, leaving out the program and version lines checked above. Here
  // first_frame_not_matching_session is absent, while the other unset facts are null or 0. The
  // threshold 0.0001 becomes 1e-04, which is shorter to read back and still a JSON number.
  EXPECT_EQ(camera.substr(camera.find("  \"geometry\"")),
            "  \"geometry\": \"320x240\",\n"
            "  \"source\": null,\n"
            "  \"device\": 1,\n"
            "  \"fps\": null,\n"
            "  \"frames\": null,\n"
            "  \"events\": [],\n"
            "  \"events_not_run\": [],\n"
            "  \"frames_missing\": 0,\n"
            "  \"first_missing_after_frame\": null,\n"
            "  \"frames_damaged\": 0,\n"
            "  \"first_damaged_frame\": null,\n"
            "  \"frames_checked\": 0,\n"
            "  \"loss_threshold\": 1e-04,\n"
            "  \"frames_handled\": 0,\n"
            "  \"failure\": null,\n"
            "  \"interrupted\": null,\n"
            "  \"rows_not_written\": 0,\n"
            "  \"recording_minutes_left\": null,\n"
            "  \"exit_status\": 0\n"
            "}\n");
}

// A path is bytes, not always UTF-8: what is not UTF-8 becomes U+FFFD, the rest stays as it
// is, and the file is JSON any reader takes.
TEST(RunFactsTest, APathThatIsNotUtf8StillGivesJson) {
  // Each pair holds the bytes given and the text a reader gets back. Every bad byte here gives its
  // own U+FFFD, so \xff\xfe becomes two; a lead byte without its continuation, as in "cut\xc3",
  // gives one. The control character \x01 is valid UTF-8 and must come back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"clip\xff\xfe/frame%05d.png", "clip\uFFFD\uFFFD/frame%05d.png"},
      {"caf\xe9.mkv", "caf\uFFFD.mkv"},                      // Latin-1
      {"cut\xc3", "cut\uFFFD"},                              // a sequence cut short
      {"\xc3\xa9t\xc3\xa9.mkv", "\u00e9t\u00e9.mkv"},        // UTF-8 as it is
      {"quote\"back\\slash\x01", "quote\"back\\slash\x01"},  // escaped, not replaced
  };
  for (const auto& [path, read] : cases) {
    const std::string json = RunSettingsJson(Small, Parsed({"--source", path}), 0, 0);
    nlohmann::json parsed;
    // The parser throws on malformed text, and this assertion turns that into a failure showing
    // the JSON.
    ASSERT_NO_THROW(parsed = nlohmann::json::parse(json)) << json;
    // Compared after parsing, so quotes, backslashes and control characters have had their escapes
    // undone.
    EXPECT_EQ(parsed.at("source"), read) << json;
  }
  EXPECT_TRUE(Holds(RunSettingsJson(Small, Parsed({"--source", "\xc3\xa9t\xc3\xa9.mkv"}), 0, 0),
                    "\"source\": \"\xc3\xa9t\xc3\xa9.mkv\","))
      << "UTF-8 is written as it is, not escaped";
}

// One stream as its frames arrive, with what must be found in it. The third number of the timing
// is the stream's length in nanoseconds, -1 when unknown. firstGapAt counts arrivals and stays -1
// when the loss shows only at the end, so missing can be above 0 while firstGapAt is -1.
struct GapCase {
  const char* name;
  StreamTiming timing;
  std::vector<std::int64_t> timesNs;
  bool endedByItself;
  std::int64_t missing, firstAfter;
  int firstGapAt;  // the frame for which FrameAt says so; -1: none
  // GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
  // otherwise dump the object's bytes.
  friend void PrintTo(const GapCase& c, std::ostream* out) { *out << c.name; }
};

class StreamGapsTest : public ::testing::TestWithParam<GapCase> {};

// Each time is computed from i and not from the previous time, so rounding errors do not add up.
// It is rounded to the nearest multiple of roundTo: at 30 frames a second and 1'000'000 ns, frame
// 1 at 33.33 ms becomes 33 ms and frame 2 at 66.67 ms becomes 67 ms, which gives a step of 34.
std::vector<std::int64_t> Times(int count, double intervalNs, double roundTo = 1) {
  std::vector<std::int64_t> times;
  for (int i = 0; i < count; ++i)
    times.push_back(
        static_cast<std::int64_t>(std::floor(i * intervalNs / roundTo + 0.5) * roundTo));
  return times;
}

// Removes the frames from first up to but not including last: 37, 41 takes out four, 37 to 40. The
// list is passed by value, so the caller's is untouched.
std::vector<std::int64_t> Without(std::vector<std::int64_t> times, int first, int last) {
  times.erase(times.begin() + first, times.begin() + last);
  return times;
}

// Frames are numbered as they arrive, without holes; a gap can show only in the time stamps.
// FrameAt may return true once at most, at the first frame after the first gap.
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
  // Only a source that ran to its end can be judged against its length; for one stopped early the
  // frames not yet delivered are not missing.
  if (c.endedByItself) gaps.Ended(c.timing.durationNs);
  EXPECT_EQ(gaps.Missing(), c.missing);
  // Without missing frames the first position must be -1, whatever the case lists.
  EXPECT_EQ(gaps.FirstMissingAfter(), c.missing > 0 ? c.firstAfter : -1);
  EXPECT_EQ(firstGapAt, c.firstGapAt);
  EXPECT_EQ(gaps.Message().empty(), c.missing == 0);
}

// The frame interval in nanoseconds at 30000/1001 frames a second, about 33'366'667.
constexpr double Ntsc = 1e9 * 1001 / 30000;

// Two cases traced. FourLostAfterFrame36: frame 36 comes at 1200 ms and the next at 1367 ms, five
// intervals of 33.3 ms, so four frames lack. CutInHalf: 6 s at 25 a second make 150 frames, 75
// came, so 75 lack after frame 74, and no FrameAt call could tell. In TwoGapsCountTogether the
// later gap is cut out first, so that the index 10 of the second cut still means the original
// frame.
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
  // The loop value is the place in the source, the first argument the number on arrival: source
  // frame 6 arrives as number 3. Source frames 3, 4 and 5 lack, and the first of them was due at 3
  // * 40 ms, the 0.120000000 s in the message.
  for (const std::int64_t i : {0, 1, 2, 6}) gaps.FrameAt(i < 6 ? i : 3, i * 40'000'000);
  EXPECT_EQ(gaps.Message(),
            "the source lacks 3 frames (damaged or cut short): the first missing one follows "
            "frame 2, at 0.120000000 s; the frames after it are numbered without the missing ones");
  // The same with a single frame lost, for the singular wording: frame 1 was due at 40 ms, and the
  // next arrival is at 80 ms.
  StreamGaps one({25, 1, -1});
  for (const std::int64_t i : {0, 2}) one.FrameAt(i == 0 ? 0 : 1, i * 40'000'000);
  EXPECT_EQ(one.Message(),
            "the source lacks 1 frame (damaged or cut short): the first missing one follows "
            "frame 0, at 0.040000000 s; the frames after it are numbered without the missing ones");
}

// After the program's name a message reads on in lower case; an abbreviation stays.
TEST(StderrLineTest, MessagesFollowTheProgramsNameInLowerCase) {
  // "Cannot" loses its capital because a small letter follows, "FFV1" keeps it because another
  // capital does. A single letter is lowered too, and the empty message must pass through without
  // its first character being read.
  const std::pair<const char*, const char*> cases[] = {
      {"Cannot write x.csv: No such file", "cannot write x.csv: No such file"},
      {"Video file \"A.mkv\" cannot be read", "video file \"A.mkv\" cannot be read"},
      {"FFV1 cannot encode", "FFV1 cannot encode"},
      {"the source ended", "the source ended"},
      {"X", "x"},
      {"", ""}};
  for (const auto& [message, expected] : cases)
    EXPECT_EQ(Failure(message).AfterProgramName(), expected);
}

// Damaged frames are counted once each, the first is kept, and the line names who said so.
TEST(FrameDamageTest, CountsTheFramesAndNamesTheFirstAndTheWitness) {
  // The frames are given in arrival order with what each witness said; first is -1 when no frame
  // was damaged.
  struct Case {
    const char* name;
    std::vector<std::tuple<std::int64_t, bool, bool>> frames;  // index, decoder, checksum
    std::int64_t count, first;
    std::string message;
  };
  // In the last case frame 3 is reported by both witnesses and still counts once, so frames 2, 3
  // and 9 make three. The message names both witnesses although only the checksum spoke for frame
  // 2: they are gathered over all damaged frames, not taken from the first. Verb, pronoun and
  // "row" follow the count.
  const Case cases[] = {
      {"Undamaged", {{0, false, false}, {1, false, false}}, 0, -1, ""},
      {"OneByTheDecoder",
       {{0, false, false}, {1, true, false}, {2, false, false}},
       1,
       1,
       "1 frame of the source came damaged, the first is frame 1 (by the decoder's word): the "
       "decoder gave it filled in or wrong, so its row may be wrong"},
      {"SeveralByChecksum",
       {{4, false, true}, {5, false, false}, {6, false, true}, {7, false, true}},
       3,
       4,
       "3 frames of the source came damaged, the first is frame 4 (by the recording's "
       "checksums): the decoder gave them filled in or wrong, so their rows may be wrong"},
      {"BothWitnessesOneFrameCountsOnce",
       {{2, false, true}, {3, true, true}, {9, true, false}},
       3,
       2,
       "3 frames of the source came damaged, the first is frame 2 (by the decoder's word and "
       "the recording's checksums): the decoder gave them filled in or wrong, so their rows may "
       "be wrong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameDamage damage;
    int told = 0;
    for (const auto& [index, decoder, checksum] : c.frames) {
      // Called for undamaged frames as well, with both flags false; those must neither count nor
      // return true. True comes once, at the first damaged frame, like the gap report of
      // StreamGaps.
      if (damage.Damaged(index, decoder, checksum)) {
        ++told;
        EXPECT_EQ(index, c.first) << "told at another frame than the first damaged one";
      }
    }
    EXPECT_EQ(told, c.count > 0 ? 1 : 0);
    EXPECT_EQ(damage.Count(), c.count);
    EXPECT_EQ(damage.First(), c.first);
    EXPECT_EQ(damage.Message(), c.message);
    // Only whether there is a text is checked here, not its wording.
    EXPECT_EQ(damage.FirstMessage().empty(), c.count == 0);
  }
}

// Missing frames and damaged ones are one line at the end: each alone as it is, both joined
// with the missing ones first, nothing when the source was whole.
TEST(FrameDamageTest, MissingAndDamagedFramesMakeOneLine) {
  struct Case {
    const char* name;
    bool gap, damaged;
  };
  // All four combinations of the two findings, so that neither message can depend on the other
  // being there.
  for (const Case c : {Case{"Whole", false, false}, Case{"Gap", true, false},
                       Case{"Damaged", false, true}, Case{"Both", true, true}}) {
    SCOPED_TRACE(c.name);
    StreamGaps gaps({25, 1, -1});
    FrameDamage damage;
    std::int64_t index = 0;
    // Times in milliseconds at 40 ms a frame. With the gap, 80 is followed by 200, three intervals
    // on, so the frames due at 120 and 160 lack.
    const std::vector<std::int64_t> times = c.gap ? std::vector<std::int64_t>{0, 40, 80, 200, 240}
                                                  : std::vector<std::int64_t>{0, 40, 80, 120, 160};
    for (const std::int64_t time : times) {
      gaps.FrameAt(index, time * 1'000'000);
      // Damage starts at 80 ms, so in both lists the same three arrivals, numbers 2 to 4, are
      // damaged, and the gap does not change the damage message.
      damage.Damaged(index, c.damaged && time >= 80, false);
      ++index;
    }
    // Built from the same two objects whose own messages are read below, so the expected line
    // follows any change in their wording.
    const std::string line = SourceFramesMessage(gaps, damage);
    const std::string missing = gaps.Message();
    const std::string damaged = damage.Message();
    EXPECT_EQ(missing.empty(), !c.gap);
    EXPECT_EQ(damaged.empty(), !c.damaged);
    if (c.gap && c.damaged) {
      EXPECT_EQ(line, missing + "; besides, " + damaged);
    } else {
      // At least one of the two is empty here, so joining them gives the other alone, or nothing
      // for a whole source.
      EXPECT_EQ(line, missing + damaged);
    }
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

// The recording and the replay compute the frame's checksum alike: the CRC-32 that zlib, PNG
// and `crc32` compute, over every byte.
TEST(FrameChecksumTest, IsTheCommonCrc32) {
  // The customary test input for CRC-32, whose published result is 0xcbf43926. The row length
  // equals the whole length, so there is one row and the order of rows plays no part.
  const std::string check = "123456789";
  EXPECT_EQ(FrameChecksum(reinterpret_cast<const std::uint8_t*>(check.data()), check.size(),
                          check.size()),
            0xcbf43926u);
  // No bytes give 0, and the null pointer must not be read.
  EXPECT_EQ(FrameChecksum(nullptr, 0, 3), 0u);
  std::vector<std::uint8_t> frame(320 * 240 * 3, 7);
  const std::uint32_t whole = FrameChecksum(frame.data(), frame.size(), 320 * 3);
  // Changes one bit, 7 to 6. A CRC-32 differs for any single changed bit, so the inequality cannot
  // fail by chance as long as the byte is covered.
  frame.back() ^= 1;  // the last byte counts too
  EXPECT_NE(FrameChecksum(frame.data(), frame.size(), 320 * 3), whole);
}

// The rows are taken bottom row first, as recordings have always kept the checksums: a frame of
// the rows "789", "456", "123" (top first) checks as "123456789".
TEST(FrameChecksumTest, TakesTheRowsBottomRowFirst) {
  // Three rows of three bytes in memory order. Taken from the last row up they read 123, 456, 789,
  // with the bytes inside each row left in order, so the result is that of the single-row test
  // above.
  const std::string rows = "789456123";
  EXPECT_EQ(FrameChecksum(reinterpret_cast<const std::uint8_t*>(rows.data()), rows.size(), 3),
            0xcbf43926u);
}

}  // namespace
}  // namespace vantrel::testing
