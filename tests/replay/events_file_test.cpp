// Events files (--events): their lines, their order against --event, their errors, and that a
// replay driven by a file is the replay driven by the same events on the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/common/program_options.h"
#include "app/replay/headless_replay.h"
#include "core/frame_geometry.h"
#include "tests/platform/png_writer.h"
#include "tests/support/test_folder.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// Fixture that writes events files into the test's own folder and puts them through the same
// option parser the command line uses. The cases then look either at the parsed events or at the
// failure text kept from the latest parse.
class EventsFileTest : public TestFolderTest {
 protected:
  // The stream is a temporary, so it is flushed and closed at the end of its statement, before the
  // path reaches a parser. Writing to a name already used replaces the earlier text.
  std::string WriteText(const std::string& name, const std::string& text) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path) << text;
    return path;
  }

  // Puts a headless replay of the test source in front of the case's arguments, since --events
  // belongs to the replay. Returns no options when the parser refuses them.
  std::optional<ProgramOptions> Parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--headless", "--source", "test"});
    const OrFailure<ProgramOptions> parsed = ParseProgramOptions(arguments);
    // Taken before the outcome is looked at, so a success also replaces the text left by an
    // earlier failure.
    error_ = parsed.failure().Text();
    if (!parsed) return std::nullopt;
    return *parsed;
  }

  // Failure text of the latest Parse call only; read it before parsing again.
  std::string error_;
};

// Turns events back into their text, so one comparison checks their number, order and content
// together, and a mismatch prints as readable lines.
std::vector<std::string> Formatted(const std::vector<ReplayEvent>& events) {
  std::vector<std::string> lines;
  for (const ReplayEvent& event : events) lines.push_back(FormatSessionEvent(event));
  return lines;
}

// Parsing and then formatting must give back the very same text, so each line is written the way
// the formatter writes it, a checksum as eight lower-case digits with its leading zeros.
// Coordinates may be negative, a press may come with or without a point, and frame 9000000000 does
// not fit in 32 bits.
TEST(SessionEventTest, EveryActionReadsBackAsWritten) {
  const char* lines[] = {"0:select:1,2,30,40",
                         "17:select:-5,-6,400,300",
                         "3:right",
                         "12:measure",
                         "9000000000:watch",
                         "4:press:10,-20",
                         "4:press",
                         "5:move:319,239",
                         "6:release:-1,0",
                         "7:timer",
                         "8:skipped",
                         "9:missing",
                         "0:recorded",
                         "10:checksum:0badf00d",
                         "11:checksum:00000000",
                         "12:checksum:ffffffff"};
  for (const char* line : lines) {
    SessionEvent event;
    ASSERT_TRUE(ParseSessionEvent(line, event)) << line;
    EXPECT_EQ(FormatSessionEvent(event), line);
  }
}

// A frame's checksum is its own kind, with its value, read in either case.
TEST(SessionEventTest, AChecksumKeepsItsValue) {
  // The upper-case value can't be among the round-trip lines, because formatting would give it
  // back in lower case. The last two values have the top bit set, so they need the full unsigned
  // 32-bit range.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"10:checksum:0badf00d", 0x0badf00du},
      {"10:checksum:CBF43926", 0xcbf43926u},
      {"10:checksum:80000001", 0x80000001u},
  };
  for (const auto& [line, value] : cases) {
    SessionEvent event;
    ASSERT_TRUE(ParseSessionEvent(line, event)) << line;
    EXPECT_EQ(event.kind, SessionEvent::Kind::Checksum) << line;
    EXPECT_EQ(event.frame, 10) << line;
    EXPECT_EQ(event.checksum, value) << line;
    EXPECT_TRUE(IsFrameFact(event.kind));
  }
}

// Near misses of the accepted forms: a press takes no point or exactly two numbers, a move needs
// its point, timer and skipped take no value, and action names are matched by case although
// checksum digits are not.
TEST(SessionEventTest, MalformedActionsAreRefused) {
  // A checksum is exactly eight hexadecimal digits. The values with 0x, a sign or a final g are
  // eight characters long too, so a check of the length alone would let them through.
  const char* lines[] = {"4:press:10",
                         "4:press:10,20,30",
                         "4:press:",
                         "4:move",
                         "4:release:1,x",
                         "4:timer:1",
                         "4:skipped:3",
                         "-1:timer",
                         "4:select:1,2,3",
                         "4:recorded:",
                         "4:press:left:1,2",
                         "4:Move:1,2",
                         "4:checksum",
                         "4:checksum:",
                         "4:checksum:1234567",
                         "4:checksum:123456789",
                         "4:checksum:0x123456",
                         "4:checksum:-1234567",
                         "4:checksum:1234567g",
                         "4:checksum:+1234567"};
  for (const char* line : lines) {
    SessionEvent event;
    EXPECT_FALSE(ParseSessionEvent(line, event)) << line;
  }
}

// Covers a line of spaces only, an indented comment, a carriage return before the line end, spaces
// around an event and a last line without a line end. Frames 4, 2, 4, 4 come out in that order:
// the parser doesn't sort by frame.
TEST_F(EventsFileTest, SkipsBlankAndCommentLinesAndKeepsTheFileOrder) {
  const std::string path =
      WriteText("session.events",
                "# made by hand\n\n4:measure\n   \n\t# indented comment\n2:right\r\n"
                "  4:select:10,20,50,60  \n4:watch");
  const auto options = Parse({"--events", path});
  ASSERT_TRUE(options) << error_;
  EXPECT_EQ(Formatted(options->events),
            (std::vector<std::string>{"4:measure", "2:right", "4:select:10,20,50,60", "4:watch"}));
}

// The options alternate on purpose. The --event values come first in their own order (5:measure,
// 1:select), then the lines of a.events, then those of b.events, whatever the frame numbers.
TEST_F(EventsFileTest, FileEventsRunAfterCommandLineEventsWhereverTheOptionStands) {
  const std::string path = WriteText("a.events", "5:watch\n1:right\n");
  const std::string other = WriteText("b.events", "5:right\n");
  const auto options = Parse(
      {"--events", path, "--event", "5:measure", "--events", other, "--event", "1:select:1,2,3,4"});
  ASSERT_TRUE(options) << error_;
  EXPECT_EQ(
      Formatted(options->events),
      (std::vector<std::string>{"5:measure", "1:select:1,2,3,4", "5:watch", "1:right", "5:right"}));
}

// One faulty events file; its name also becomes the file's name on disk.
struct BadFileCase {
  const char* name;
  const char* text;
  const char* expected;  // a part of the message besides the file's name
};

TEST_F(EventsFileTest, ABadLineIsNamedWithItsFileAndNumber) {
  const BadFileCase cases[] = {
      {"UnknownAction", "1:right\n2:jump\n", "line 2"},
      {"NegativeFrame", "# x\n-1:right\n", "line 2"},
      {"ShortSelection", "\n\n\n3:select:1,2,3\n", "line 4"},
      {"NoFrame", "right\n", "line 1"},
      {"TrailingText", "3:right now\n", "line 1"},
      // Only a file may start with a byte-order mark, not a line.
      {"ByteOrderMarkInside",
       "1:right\n\xEF\xBB\xBF"
       "2:right\n",
       "line 2"},
  };
  for (const BadFileCase& c : cases) {
    const std::string path = WriteText(std::string(c.name) + ".events", c.text);
    EXPECT_FALSE(Parse({"--events", path})) << c.name;
    EXPECT_NE(error_.find(path), std::string::npos) << c.name << ": " << error_;
    EXPECT_NE(error_.find(c.expected), std::string::npos) << c.name << ": " << error_;
    EXPECT_EQ(error_.find('\n'), std::string::npos) << c.name;
  }
}

// Some editors start a UTF-8 file with an invisible byte-order mark: the file reads the same.
TEST_F(EventsFileTest, AByteOrderMarkAtTheStartIsAccepted) {
  // The first literal is split after the mark because a hexadecimal escape takes in every hex
  // digit that follows, and the 3 would become part of it. The second text checks that a mark
  // before # still leaves a comment.
  for (const char* text : {"\xEF\xBB\xBF"
                           "3:measure\n4:right\n",
                           "\xEF\xBB\xBF# made by hand\n3:measure\n4:right\n"}) {
    const auto options = Parse({"--events", WriteText("marked.events", text)});
    ASSERT_TRUE(options) << error_;
    EXPECT_EQ(Formatted(options->events), (std::vector<std::string>{"3:measure", "4:right"}));
  }
}

// The file is never created, so the failure comes from parsing the options, before a replay could
// start.
TEST_F(EventsFileTest, AMissingFileIsNamed) {
  const std::string path = (folder_ / "absent.events").string();
  EXPECT_FALSE(Parse({"--events", path}));
  EXPECT_NE(error_.find(path), std::string::npos) << error_;
}

// Calls the parser directly, because the fixture's Parse adds --headless, with which --record is
// refused.
TEST(RecordingOptionsTest, RecordGoesWithTheWindowsAndEventsWithTheReplay) {
  struct Case {
    std::vector<std::string> arguments;
    bool accepted;
  };
  const Case cases[] = {
      {{"--source", "test", "--record", "s.mkv"}, true},
      {{"--device", "1", "--record", "s.mkv"}, true},
      {{"--headless", "--source", "test", "--record", "s.mkv"}, false},
      {{"--record", ""}, false},
      {{"--record"}, false},
      {{"--source", "test", "--events", "s.events"}, false},
      {{"--list-devices"}, true},
  };
  for (const Case& c : cases) {
    std::string error;
    std::string line;
    for (const auto& argument : c.arguments) line += argument + " ";
    const auto options = ParseProgramOptions(c.arguments);
    EXPECT_EQ(options.has_value(), c.accepted) << line << options.failure();
  }
  // Being accepted doesn't show that the path was kept, so one accepted command line is parsed
  // again and its path read back.
  const auto options = ParseProgramOptions({"--source", "test", "--record", "s.mkv"});
  ASSERT_TRUE(options) << options.failure();
  EXPECT_EQ(options->recordPath, "s.mkv");
}

// Texture that moves, a measurement that finds nothing, a selection and a right press: the
// rows from a file of events and from the same events as --event are the same.
TEST_F(EventsFileTest, AReplayFromAFileIsTheReplayFromTheCommandLine) {
  const std::int32_t frames = 8;
  // The division holds each picture for three frames: the pattern's last argument is 0 for frames
  // 0 to 2, 1 for 3 to 5 and 2 for 6 and 7.
  for (std::int32_t index = 0; index < frames; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%03d.png", index);
    WriteFile((folder_ / name).string(),
              EncodePng(FrameWidth, FrameHeight, PngColour::Rgb,
                        PatternPixels(FrameWidth, FrameHeight, 3, index / 3)));
  }
  // The number format must match the one used to name the images above.
  const std::string source = (folder_ / "frame%03d.png").string();
  const std::int32_t l = FrameWidth / 2 - 20, t = FrameHeight / 2 - 15;
  // All frames named are below 8, so every event is reached before the source ends. The
  // measurement is given twice to send a repeated event on one frame down both paths.
  const std::vector<std::string> events = {"1:measure", "1:measure",
                                           "2:select:" + std::to_string(l) + "," +
                                               std::to_string(t) + "," + std::to_string(l + 30) +
                                               "," + std::to_string(t + 20),
                                           "5:right", "6:watch"};

  // Replays the images with the given event arguments and returns the whole output file as one
  // string.
  const auto run = [&](const std::vector<std::string>& eventArguments, const std::string& name) {
    std::vector<std::string> arguments = {"--headless", "--source", source};
    arguments.insert(arguments.end(), eventArguments.begin(), eventArguments.end());
    const std::string output = (folder_ / name).string();
    arguments.insert(arguments.end(), {"--output", output});
    const auto options = ParseProgramOptions(arguments);
    EXPECT_TRUE(options) << options.failure();
    std::ostringstream errors;
    // A failed parse gives -1 here, which fails the check without touching the absent options.
    // ASSERT can't be used in a lambda that returns a string.
    EXPECT_EQ(options ? RunHeadlessReplay(*options, errors) : -1, 0) << errors.str();
    std::ifstream in(output);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  // Builds both forms from the one list; the comment and the blank line after each event make the
  // file's skipped lines part of the comparison.
  std::vector<std::string> onCommandLine;
  std::string file = "# the same events\n";
  for (const std::string& event : events) {
    onCommandLine.insert(onCommandLine.end(), {"--event", event});
    file += event + "\n\n";
  }
  const std::string fromArguments = run(onCommandLine, "arguments.csv");
  const std::string fromFile = run({"--events", WriteText("replay.events", file)}, "file.csv");
  EXPECT_EQ(fromFile, fromArguments);
  // Two empty outputs would be equal as well, so these checks show that the selection and the
  // watch event really left their mark in the rows.
  EXPECT_NE(fromArguments.find("manual"), std::string::npos) << "the selection was tracked";
  EXPECT_NE(fromArguments.find("watch"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::testing
