// What the replay writes besides the rectangles: frame times, the search's score, the settings
// file beside the output, and numbers that do not follow the user's locale.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>

#include "app/common/run_settings_json.h"
#include "app/common/track_csv.h"
#include "core/frame_geometry.h"
#include "core/frame_state.h"
#include "core/intensity_pipeline.h"
#include "core/template_search.h"
#include "tests/replay/replay_fixture.h"
#include "tests/support/test_folder.h"

namespace vantrel::testing {
namespace {

struct TimeCase {
  const char* name;
  const char* fps;
  std::vector<std::string> times;
  friend void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.name; }
};

class ReplayTimeTest : public ReplayTest, public ::testing::WithParamInterface<TimeCase> {};

// Frame i of a sequence is at floor(i x 10^9 / R) ns, written in seconds with nine decimals.
TEST_P(ReplayTimeTest, EachRowCarriesItsFrameTime) {
  const TimeCase& c = GetParam();
  const auto frames = static_cast<std::int32_t>(c.times.size());
  const std::string pattern = WriteSequence(
      frames, [](std::int32_t i, std::int32_t x, std::int32_t y) { return Texture(x + i, y); });
  ASSERT_EQ(Replay({"--source", pattern, "--fps", c.fps}), 0) << errors_;
  ASSERT_EQ(rows_.size(), c.times.size());
  for (std::size_t k = 0; k < rows_.size(); ++k) EXPECT_EQ(rows_[k].time, c.times[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayTimeTest,
    ::testing::Values(
        TimeCase{"Thirty", "30", {"0.000000000", "0.033333333", "0.066666666", "0.100000000"}},
        TimeCase{
            "Ntsc", "30000/1001", {"0.000000000", "0.033366666", "0.066733333", "0.100100000"}},
        TimeCase{"Half", "1/2", {"0.000000000", "2.000000000", "4.000000000"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FormatSecondsTest, NineDecimalsFromWholeNanoseconds) {
  const std::pair<std::int64_t, const char*> cases[] = {{0, "0.000000000"},
                                                        {1, "0.000000001"},
                                                        {33333333, "0.033333333"},
                                                        {12000000000, "12.000000000"},
                                                        {-66666667, "-0.066666667"},
                                                        {INT64_MIN, "-9223372036.854775808"},
                                                        {INT64_MAX, "9223372036.854775807"}};
  for (const auto& [nanoseconds, text] : cases) EXPECT_EQ(FormatSeconds(nanoseconds), text);
}

// A textured scene that moves and changes a little from frame to frame, so that no search
// finds a perfect match.
std::uint8_t NoisyMotion(std::int32_t i, std::int32_t x, std::int32_t y) {
  return static_cast<std::uint8_t>(Texture(x - 3 * i, y - 2 * i) / 2 + Texture(x + 977 * i, y) % 9);
}

// The frame the capture hands over for a scene picture: BGR top row first, the value in green.
std::vector<std::uint8_t> SceneFrame(std::int32_t index) {
  std::vector<std::uint8_t> frame(FrameBytes, 0);
  for (std::int32_t y = 0; y < FrameHeight; ++y)
    for (std::int32_t x = 0; x < FrameWidth; ++x)
      frame[3 * (static_cast<std::size_t>(y) * FrameWidth + x) + 1] = NoisyMotion(index, x, y);
  return frame;
}

// Manual rows carry the score of the search that moved their rectangle: the same search made
// here from the previous row's rectangle (its template one row below it) over the same frames.
TEST_F(ReplayTest, TrackingRowsCarryTheirSearchScoreAndOthersNone) {
  const std::int32_t frames = 5;
  const std::string pattern = WriteSequence(frames, NoisyMotion);
  const std::int32_t l = FrameWidth / 2 - 20, t = FrameHeight / 2 - 15;
  ASSERT_EQ(Replay({"--source", pattern, "--event", SelectEvent(0, l, t, l + 39, t + 29)}), 0)
      << errors_;
  ASSERT_EQ(rows_.size(), static_cast<std::size_t>(frames));
  EXPECT_EQ(rows_[0].score, "");
  EXPECT_EQ(rows_[0].lost, "");
  const auto state = std::make_unique<FrameState>();
  for (std::int32_t k = 1; k < frames; ++k) {
    const Row& before = rows_[k - 1];
    const std::int32_t top = k == 1 ? t : before.top, left = k == 1 ? l : before.left;
    StoreFrame(*state, SceneFrame(k - 1).data());
    PrepareFrame(*state);
    ASSERT_TRUE(ExtractTemplate(*state, left, top + 1, 40, 30));
    StoreFrame(*state, SceneFrame(k).data());
    PrepareFrame(*state);
    std::int32_t outX = 0, outTop = 0;
    const std::int32_t score = FindTemplate(*state, left, top - 1, 10, outX, outTop);
    ASSERT_GT(score, 0);
    EXPECT_EQ(rows_[k].mode, "manual");
    EXPECT_EQ(rows_[k].score, std::to_string(score)) << "frame " << k;
    EXPECT_EQ(rows_[k].left, outX) << "frame " << k;
    EXPECT_EQ(rows_[k].lost, "0") << "frame " << k;
  }
}

TEST_F(ReplayTest, TheSettingsFileRecordsTheRunAndHowItEnded) {
  const std::string pattern = WriteSequence(
      3, [](std::int32_t i, std::int32_t x, std::int32_t y) { return Texture(x + i, y); });
  ASSERT_EQ(Replay({"--source", pattern, "--fps", "30000/1001", "--loss-threshold", "0.75",
                    "--event", "1:select:10,20,50,60", "--event", "2:measure"}),
            0)
      << errors_;
  const std::string json = ReadWholeFile(OutputPath() + ".json");
  const std::string expected[] = {"\"program\": \"vantrel-" + std::string(GeometryName()) + "\"",
                                  "\"geometry\": \"" + std::string(GeometryName()) + "\"",
                                  "\"source\": " + JsonString(pattern),
                                  "\"fps\": \"30000/1001\"",
                                  "\"frames\": null",
                                  "\"events\": [\"1:select:10,20,50,60\", \"2:measure\"]",
                                  "\"loss_threshold\": 0.75",
                                  "\"frames_handled\": 3",
                                  "\"exit_status\": 0"};
  for (const std::string& line : expected) EXPECT_NE(json.find(line), std::string::npos) << line;

  // A refused recording leaves its settings too, with the status and no frame handled.
  const std::string other = WriteSequence(
      2, [](std::int32_t, std::int32_t x, std::int32_t y) { return Texture(x, y); }, 100, 80);
  ASSERT_EQ(Replay({"--source", other, "--frames", "7"}), 2);
  const std::string refused = ReadWholeFile(OutputPath() + ".json");
  for (const char* line : {"\"frames\": 7", "\"frames_handled\": 0", "\"exit_status\": 2"})
    EXPECT_NE(refused.find(line), std::string::npos) << line << "\n" << refused;
}

TEST(JsonStringTest, QuotesWhatJsonNeedsQuoted) {
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonString("x\ny\tz\x01"), "\"x\\ny\\tz\\u0001\"");
  EXPECT_EQ(JsonString("clip/frame%05d.png"), "\"clip/frame%05d.png\"");
}

// A decimal comma, for the C++ streams whatever the machine has installed.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

// The user's locale writes decimals with a comma: the CSV, the settings and the help keep the
// dot, and every row keeps its thirteen fields.
TEST_F(ReplayTest, NumbersKeepADotUnderACommaLocale) {
  const std::locale saved =
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  const std::string savedC = std::setlocale(LC_ALL, nullptr);
  const bool commaC = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
                      std::localeconv()->decimal_point[0] == ',';
  std::ostringstream probe;
  probe << 0.5;
  EXPECT_EQ(probe.str(), "0,5");  // the locale is in force

  const std::int32_t half = 10, cx = FrameWidth / 3, cy = FrameHeight / 3;
  const std::string pattern =
      WriteSequence(5, [&](std::int32_t i, std::int32_t x, std::int32_t y) -> std::uint8_t {
        return i >= 2 && std::abs(x - cx) <= half && std::abs(y - cy) <= half ? 200 : 40;
      });
  const int status = Replay({"--source", pattern, "--fps", "30000/1001", "--loss-threshold", "0.25",
                             "--event", "1:measure"});
  const std::string json = ReadWholeFile(OutputPath() + ".json");
  const std::string help = UsageText("vantrel", BuildGeometry);
  std::locale::global(saved);
  std::setlocale(LC_ALL, savedC.c_str());

  ASSERT_EQ(status, 0) << errors_;
  ASSERT_EQ(rows_.size(), 5u);  // each line split into thirteen fields
  EXPECT_EQ(rows_[1].time, "0.033366666");
  EXPECT_NE(rows_[2].density.find('.'), std::string::npos) << rows_[2].density;
  EXPECT_NE(json.find("\"loss_threshold\": 0.25"), std::string::npos) << json;
  EXPECT_NE(help.find("(0.5 by default)"), std::string::npos);
  if (!commaC) GTEST_SKIP() << "the C library has no de_DE.UTF-8 here; the C++ locale was tested";
}

}  // namespace
}  // namespace vantrel::testing
