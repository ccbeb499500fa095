/*
 * Turns the command line into ProgramOptions and holds the texts that explain it.
 * ParseProgramOptions first goes through the arguments in any order, checking each value by
 * itself, then checks the combinations, and reads the events files last. Source, device and rate
 * wait in local variables until the loop is over, because they are merged in a fixed order.
 * UsageText describes the same options by hand, so a change to the parser needs a matching change
 * there.
 */
#include "app/common/program_options.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

#include "app/common/events_file.h"
#include "core/parse_integer.h"
#include "core/search_radius.h"

namespace vantrel {

namespace {

// A positive, finite decimal with a dot, whatever the locale.
std::optional<double> ParseThreshold(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  // from_chars stops at the first character that does not fit and skips no leading blanks. For
  // "0.5x" it yields 0.5 with the pointer at the x, which the comparison with the end then
  // refuses.
  const auto result = std::from_chars(text.data(), end, value);
  if (text.empty() || result.ec != std::errc() || result.ptr != end) return std::nullopt;
  // from_chars also reads "inf" and "nan". The negated comparison catches NaN, since NaN > 0.0 is
  // false, along with zero and negative numbers.
  if (!(value > 0.0) || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

// An option given twice keeps its last value, except --event and --events, which add up. The first
// unusable argument ends the parsing with a failure, so the caller gets either complete options or
// none.
OrFailure<ProgramOptions> ParseProgramOptions(const std::vector<std::string>& arguments) {
  ProgramOptions options;
  // These three are optional so that "not given" differs from a given default: --device 0 must
  // still clash with --source, although device 0 is also the default.
  std::optional<std::string> source;
  std::optional<std::int32_t> device;
  std::optional<FrameRate> rate;
  bool replayOnly = false;  // an option that only the replay takes was given
  std::vector<std::string> eventFiles;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Moves i on to the value, so the loop does not take it for an option; null when the arguments
    // are used up. The next argument is taken as it stands, whatever it begins with: "--output -"
    // works, and "--output --progress" names a file called --progress.
    const auto value = [&]() -> const std::string* {
      return i + 1 < arguments.size() ? &arguments[++i] : nullptr;
    };
    // Made before the value is fetched. The reference to the argument still means the option's
    // name after value() has moved i.
    const Failure noValue(argument + " needs a value");
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--headless") {
      options.headless = true;
    } else if (argument == "--source") {
      const std::string* text = value();
      if (!text) return noValue;
      // An empty source is refused here, before ParseSourceArgument gets to interpret it.
      if (text->empty()) {
        return Failure("--source needs a value");
      }
      // The text is kept twice: one copy is parsed after the loop, the other stays in the options
      // as the user wrote it.
      source = *text;
      options.sourceArgument = *text;
    } else if (argument == "--device") {
      const std::string* text = value();
      if (!text) return noValue;
      std::int32_t index = 0;
      // The number is read into a signed type, so a minus sign needs its own check.
      if (!ParseInteger(std::string_view(*text), index) || index < 0) {
        return Failure("--device needs a device number (0 for the first): " + *text);
      }
      device = index;
    } else if (argument == "--fps") {
      const std::string* text = value();
      if (!text) return noValue;
      // A failed parse leaves rate empty, but the return below then ends the parsing, so after the
      // loop an empty rate means that --fps was not given.
      rate = ParseFrameRate(*text);
      if (!rate) {
        return Failure("--fps needs a positive rate such as 30 or 30000/1001: " + *text);
      }
    } else if (argument == "--frames") {
      const std::string* text = value();
      if (!text) return noValue;
      std::int64_t frames = 0;
      // Zero is accepted. As frames is optional, a limit of 0 stays distinct from no limit at all.
      if (!ParseInteger(std::string_view(*text), frames) || frames < 0) {
        return Failure("--frames needs a number of frames: " + *text);
      }
      options.frames = frames;
    } else if (argument == "--event") {
      const std::string* text = value();
      if (!text) return noValue;
      ReplayEvent event;
      if (!ParseSessionEvent(*text, event)) {
        return Failure(
            "--event needs N:ACTION with ACTION select:L,T,R,B, right, measure or watch: " + *text);
      }
      // Events keep the order of the command line; they are not sorted by frame here.
      options.events.push_back(event);
    } else if (argument == "--output") {
      const std::string* text = value();
      if (!text) return noValue;
      // An empty value is not refused: it equals the default, which stands for standard output.
      options.outputPath = *text;
    } else if (argument == "--loss-threshold") {
      const std::string* text = value();
      if (!text) return noValue;
      const auto threshold = ParseThreshold(*text);
      if (!threshold) {
        return Failure("--loss-threshold needs a positive number such as 0.5: " + *text);
      }
      options.lossThreshold = *threshold;
    } else if (argument == "--progress" || argument == "--no-progress") {
      // Of --progress and --no-progress the last one given wins. Without either the value stays
      // unset, and the terminal decides.
      options.progress = argument == "--progress";
      replayOnly = true;
    } else if (argument == "--events") {
      const std::string* text = value();
      if (!text) return noValue;
      // Only the path is noted here. Reading it now would put its events before those of an
      // --event further along the command line.
      eventFiles.push_back(*text);
    } else if (argument == "--record") {
      const std::string* text = value();
      if (!text) return noValue;
      // An empty recordPath means "no recording" in the options, so accepting one would silently
      // drop the user's request.
      if (text->empty()) {
        return Failure("--record needs a file name");
      }
      options.recordPath = *text;
    } else if (argument == "--overwrite") {
      options.overwrite = true;
    } else if (argument == "--list-devices") {
      options.listDevices = true;
    } else {
      // Words without an option land here as well, since the program takes no bare arguments.
      return Failure("unknown argument: " + argument);
    }
  }
  // These requests skip the checks of combinations and read no events file, so --help works beside
  // --source and --device together. A bad value or an unknown argument in the loop above still
  // fails first.
  if (options.help || options.version || options.listDevices) return options;

  if (source && device) {
    return Failure("--source and --device cannot be combined");
  }
  // The empty path is a reliable sign that --record is absent, because the loop refuses an empty
  // name for it.
  if (options.overwrite && options.recordPath.empty()) {
    return Failure("--overwrite goes with --record");
  }
  // The order matters: ParseSourceArgument replaces the whole source, so the device number and the
  // rate must be set after it or they would be lost.
  if (source) options.source = ParseSourceArgument(*source);
  if (device) options.source.deviceIndex = *device;
  if (rate) options.source.rate = *rate;
  // The rate in the source does not show whether the user chose it; IgnoredOptionNote needs to
  // know.
  options.rateGiven = rate.has_value();

  if (options.headless) {
    // Tests the option itself and not the source's kind, since the default source is a camera and
    // the message should name what is missing.
    if (!source) {
      return Failure("--headless needs --source");
    }
    // Needed besides the check above, because the kind is known only from the parsed text of
    // --source.
    if (options.source.kind == CaptureSource::Kind::Device) {
      return Failure("--headless replays recorded video or the test scene, not a camera");
    }
    if (!options.recordPath.empty()) {
      return Failure("--record records what the windows show; it does not go with --headless");
    }
    // The mode decides this flag, not the source: the same video file is live with the windows and
    // not live in a replay.
    options.source.live = false;
  } else {
    // Any use of these options counts, even --frames 0 or --no-progress: the test is whether they
    // were given, not what they were set to. The events files are judged by their paths, as none
    // has been read yet.
    if (options.frames || !options.events.empty() || !eventFiles.empty() || replayOnly) {
      return Failure("--frames, --event, --events and --progress need --headless");
    }
    options.source.live = true;
  }
  // Events from files run after those given with --event at the same frame.
  for (const std::string& path : eventFiles) {
    // Comes after the checks above, so a wrong combination is told before any file is opened. Each
    // file is appended in the order given: --event 5:right with a file holding 5:measure gives
    // right, then measure. The first file that fails ends the parsing.
    if (MaybeFailure failure = ReadEventsFile(path, options.events)) return *failure;
  }
  return options;
}

std::string UsageText(const std::string& programName, const Geometry& geometry) {
  // The default threshold, the search radius and the frame size are inserted from the values the
  // program uses, so these parts follow a change by themselves. With a decimal comma the default
  // threshold would be shown in a form that ParseThreshold refuses.
  std::ostringstream text;
  text.imbue(std::locale::classic());  // a dot decimal whatever the user's locale
  text
      << "Usage:\n"
      << "  " << programName << " [--device N | --source SOURCE] [--fps R]\n"
      << "      [--record FILE [--overwrite]] [--output FILE] [--loss-threshold T]\n"
      << "  " << programName
      << " --headless --source SOURCE [--fps R] [--frames N] [--event N:ACTION]...\n"
      << "      [--events FILE] [--output FILE] [--loss-threshold T] [--progress | --no-progress]\n"
      << "  " << programName << " --list-devices\n"
      << "\n"
      << "Shows live video as a contrast-stretched grey picture and follows an object in it.\n"
      << "The windows start with the choices last started in the dispatcher (source, track,\n"
      << "recording, loss threshold); the options given here replace them for this run.\n"
      << "\n"
      << "  --device N        the camera to use (0, the first, by default)\n"
      << "  --source SOURCE   'test' (the built-in test scene), an image sequence (a path with\n"
      << "                    a number pattern such as frame%05d.png, numbered from 0) or a\n"
      << "                    video file\n"
      << "  --fps R           frame rate of an image sequence (30 by default; 30000/1001 works)\n"
      << "  --headless        no windows: replay the source and print one CSV row per frame\n"
      << "  --frames N        handle at most the first N frames\n"
      << "  --event N:ACTION  after frame N: select:L,T,R,B (drag a rectangle), right (right\n"
      << "                    press), measure (first dispatcher button), watch (second one)\n"
      << "  --events FILE     more events, one N:ACTION a line (blank lines and lines\n"
      << "                    starting with # are skipped); they run after the --event ones\n"
      << "                    of the same frame. A recording's events file (--record) also\n"
      << "                    holds press:X,Y (left press), press (another button), move:X,Y,\n"
      << "                    release:X,Y, timer (the five-second timer fired), skipped (frame\n"
      << "                    N itself was skipped by the busy tracker), missing (frame N is\n"
      << "                    not in the recording), checksum:HEX (the CRC-32 of frame N's\n"
      << "                    bytes, bottom-up RGB24: a frame that differs is told as\n"
      << "                    damaged) and recorded (the timer fires only at timer events)\n"
      << "  --output FILE     write the CSV to FILE instead of standard output, and the\n"
      << "                    settings of the run to FILE.json ('-' is standard output; a\n"
      << "                    FIFO or a device is written straight, with no FILE.json);\n"
      << "                    with the windows, one row per frame that reaches the video\n"
      << "                    window, written as it goes (empty rectangle, score and lost\n"
      << "                    for a frame the busy tracker skipped)\n"
      << "  --loss-threshold T  judge a track lost (column lost = 1) when at least the share\n"
      << "                    T of the run's first template (the selection) is missing from\n"
      << "                    the rectangle: the template is looked for within half its size\n"
      << "                    of the rectangle, brightness and contrast matched, and the share\n"
      << "                    of the object's area (the template without the background round\n"
      << "                    the object) seen there and inside the rectangle counts as\n"
      << "                    present (where the template is smooth, a point counts only\n"
      << "                    when the change to its neighbours is seen too; a part back\n"
      << "                    from hiding from its second frame seen;\n"
      << "                    every five frames the points still shown take their\n"
      << "                    present values, the others are dropped, and the template takes\n"
      << "                    the size, 6 % larger or smaller, that fits clearly better, and\n"
      << "                    keeps changing so until the next time); also\n"
      << "                    when no position matched or the patch does not stand out from\n"
      << "                    its neighbourhood. Lost once half of it is gone ("
      << DefaultLossThreshold << " by default);\n"
      << "                    the tracking is the same whatever T is\n"
      << "  --progress        show a progress line on standard error (by default only when\n"
      << "                    it is a terminal); --no-progress never shows it\n"
      << "  --record FILE     record the frames that reach the video window, losslessly\n"
      << "                    (Matroska, times to the nanosecond), and in FILE.events what\n"
      << "                    the rows depend on (the user's actions, the timer, skipped\n"
      << "                    frames) and each frame's checksum, so that --headless --source\n"
      << "                    FILE --events FILE.events tells frames damaged in the file and\n"
      << "                    gives the --output CSV of the session again;\n"
      << "                    an existing FILE is refused\n"
      << "  --overwrite       let --record replace an existing FILE (once the new recording\n"
      << "                    is finished)\n"
      << "  --list-devices    list the cameras, and whether each offers " << geometry.Name() << "\n"
      << "  --help            this text\n"
      << "  --version         the program's version\n"
      << "\n"
      << "CSV columns, one row per frame:\n"
      << "  frame             the frame's number, from 0\n"
      << "  mode              live, manual, auto (tracking) or watch\n"
      << "  left,top,right,bottom  the tracking rectangle (manual, auto) or the selection,\n"
      << "                    frame pixels, inclusive; column from the left, row from the top\n"
      << "  cx,cy             intensity-weighted centre of the measured foreground, frame\n"
      << "                    pixels (column from the left, row from the top)\n"
      << "  radius            distance (|dx| + |dy|) from that centre within which 40 % of\n"
      << "                    the foreground pixels lie, pixels; 0 when nothing was measured\n"
      << "  density           the foreground's summed intensity (0..511 a pixel) divided by\n"
      << "                    radius squared: 0 when nothing was measured, no upper bound\n"
      << "                    (inf for a foreground of radius 0)\n"
      << "  time              seconds from the first frame, nine decimals\n"
      << "  score             sum of absolute differences between the template and the\n"
      << "                    window found, over the template (0..511 a pixel; lower is\n"
      << "                    better; 1000000 when nothing matched); tracking rows only\n"
      << "  lost              1 when the track is judged lost (--loss-threshold), else 0;\n"
      << "                    tracking rows only\n"
      << "\n"
      << "Limits:\n"
      << "  - The tracker looks " << SearchRadius
      << " pixels each way round the object's last place: an object\n"
      << "    that moves farther between two frames is lost.\n"
      << "  - It follows one object, placed in whole pixels.\n"
      << "  - Frames that come while the tracker is busy are skipped (their rows say so).\n"
      << "  - A camera must offer exactly " << geometry.Name()
      << " (see --list-devices); no other size is\n"
      << "    scaled. A video file or image sequence must have that size too: the replay\n"
      << "    stops at a frame of another size.\n";
  return text.str();
}

// Expects options that ParseProgramOptions has returned: rateGiven is set there after the loop.
// With --help, --version or --list-devices it is still false, so no note appears. The rate itself
// stays in the options; this only words the note.
std::string IgnoredOptionNote(const ProgramOptions& options) {
  if (!options.rateGiven || options.source.kind == CaptureSource::Kind::ImageSequence) return {};
  return "--fps is ignored: it times an image sequence, and this source's frames come with "
         "their own times";
}

// ReplayEvent is another name for SessionEvent, so the event passes on without conversion and the
// command line shares one text form with the session events.
std::string EventText(const ReplayEvent& event) { return FormatSessionEvent(event); }

}  // namespace vantrel
