// Feeds damaged recordings through the real program's headless replay, one process per case,
// and checks that each run ends as the replay promises: exit status 0 or 2, at most one line
// on stderr (exactly one with status 2), no output file after a failure, and no crash, hang or
// sanitizer report. The damage is drawn from a seeded generator, so a run is repeatable.
//
// Usage: vantrel_replay_fuzz --program PATH [--cases N] [--seed S] [--jobs J] [--timeout SECONDS]
//                            [--keep DIR]
// A failing case's files are kept in DIR (a temporary folder by default) with the command that
// replays it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/frame_geometry.h"
#include "platform/gst_support.h"
#include "tests/platform/png_writer.h"
#include "tests/support/test_media.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace vantrel::testing {
namespace {

// Defaults that ParseOptions overwrites. The time limit applies to each case separately, counted
// from its launch, and an empty keep means the failures folder inside the temporary root.
struct Options {
  std::string program;
  std::int64_t cases = 200;
  std::uint64_t seed = 1;
  int jobs = 1;
  int timeoutSeconds = 120;
  std::string keep;
};

// Reads the whole file in binary. A file that can't be opened gives an empty vector rather than an
// error.
Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The undamaged recordings that the cases start from.
struct Seeds {
  std::vector<Bytes> pngs;              // images of the build's size: stored and compressed
  // The key is used again in MakeCase, both as the clip's file extension and as the first part of
  // the case's kind.
  std::map<std::string, Bytes> videos;  // by file extension
};

// Leaves four PNGs and two clips in seeds, using folder for the encoders' files. On failure it
// prints the pipeline's error and returns false, with seeds possibly half filled, so the caller
// has to stop.
bool MakeSeeds(const fs::path& folder, Seeds& seeds) {
  seeds.pngs.push_back(EncodePng(FrameWidth, FrameHeight, PngColour::Rgb,
                                 PatternPixels(FrameWidth, FrameHeight, 3, 1)));
  seeds.pngs.push_back(EncodePng(FrameWidth, FrameHeight, PngColour::Palette,
                                 PatternPixels(FrameWidth, FrameHeight, 1, 2), true));
  // multifilesink replaces %d with a number counted from 0, so the clip of two images gives
  // encoded0.png and encoded1.png. The loop that reads them back has to use the same count.
  const std::string pngs = (folder / "encoded%d.png").string();
  std::string error;
  const TestClip images = TestClip(2, FrameWidth, FrameHeight).Pattern("ball").Rate("");
  if (!RunPipeline(TestClipSource(images) + " ! pngenc ! multifilesink location=\"" + pngs + "\"",
                   error)) {
    std::cerr << error << "\n";
    return false;
  }
  for (int i = 0; i < 2; ++i)
    seeds.pngs.push_back(ReadBytes(folder / ("encoded" + std::to_string(i) + ".png")));
  const TestClip videos = TestClip(8, FrameWidth, FrameHeight).Pattern("ball").Format("I420");
  const std::map<std::string, std::string> encoders = {
      {"webm", "vp8enc ! webmmux"},
      {"mkv", "videoconvert ! video/x-raw,format=BGRx ! avenc_ffv1 ! matroskamux"}};
  for (const auto& [extension, encoder] : encoders) {
    const fs::path path = folder / ("seed." + extension);
    if (!MakeTestClip(videos, encoder, path.string(), error)) {
      std::cerr << error << "\n";
      return false;
    }
    seeds.videos[extension] = ReadBytes(path);
  }
  return true;
}

using Random = std::mt19937_64;

// A number from 0 to bound - 1. A bound of 0 gives 0 without drawing, since a remainder by zero is
// undefined. The plain remainder is used on purpose to be noted: the standard fixes the output of
// mt19937_64 but not that of its distributions, so the same seed gives the same numbers with every
// standard library.
std::size_t Below(Random& random, std::size_t bound) {
  return bound == 0 ? 0 : static_cast<std::size_t>(random() % bound);
}

// Flips one to eight bits at or after from and leaves the bytes before it alone. Two flips may hit
// the same bit and cancel out, so a change is likely but not certain.
void FlipBits(Bytes& data, Random& random, std::size_t from = 0) {
  if (data.size() <= from) return;
  const std::size_t flips = 1 + Below(random, 8);
  for (std::size_t i = 0; i < flips; ++i)
    data[from + Below(random, data.size() - from)] ^=
        static_cast<std::uint8_t>(1u << Below(random, 8));
}

// The new size is at most size - 1, so data that isn't empty always loses at least one byte and
// may lose all of them.
void CutShort(Bytes& data, Random& random) { data.resize(Below(random, data.size())); }

// The PNG chunks as (offset of the length field, data length).
std::vector<std::pair<std::size_t, std::uint32_t>> Chunks(const Bytes& png) {
  std::vector<std::pair<std::size_t, std::uint32_t>> chunks;
  // The walk starts after the 8-byte PNG signature. A chunk takes 12 bytes besides its data:
  // length, type and checksum, 4 each. The condition also keeps the subtraction below from
  // wrapping round.
  for (std::size_t offset = 8; offset + 12 <= png.size();) {
    const std::uint32_t length = static_cast<std::uint32_t>(png[offset]) << 24 |
                                 static_cast<std::uint32_t>(png[offset + 1]) << 16 |
                                 static_cast<std::uint32_t>(png[offset + 2]) << 8 | png[offset + 3];
    chunks.emplace_back(offset, length);
    // A damaged length may point past the end. Such a chunk is still listed, as the last one,
    // because nothing after it can be located; callers must check the length again before touching
    // its data.
    if (length > png.size() - offset - 12) break;
    offset += 12 + length;
  }
  return chunks;
}

void PutBigEndian32(Bytes& data, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    data[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Recomputes every chunk's checksum, so that damage inside a chunk reaches the decoder itself.
void RepairChecksums(Bytes& png) {
  // Writing checksums changes no length field, so the list taken at the start stays valid
  // throughout the loop.
  for (const auto& [offset, length] : Chunks(png)) {
    if (length > png.size() - offset - 12) break;
    // The checksum covers the type and the data but not the length field. For a first chunk at
    // offset 8 with 13 data bytes, it is taken over the 17 bytes from offset 12 and stored at 29;
    // the next chunk starts at 33.
    const uLong crc = crc32(0, &png[offset + 4], static_cast<uInt>(4 + length));
    PutBigEndian32(png, offset + 8 + length, static_cast<std::uint32_t>(crc));
  }
}

// Damages the image in place and returns the name under which the case is counted. Wrong chunk
// lengths take two of the five draws, the other kinds one each.
std::string DamagePng(Bytes& png, Random& random) {
  switch (Below(random, 5)) {
    case 0:
      FlipBits(png, random);
      return "png-flipped-bits";
    case 1:
      // The signature is spared, and the checksums are repaired after the flips, as the other
      // order would leave them wrong. A flip in a length field moves the chunks that the repair
      // sees from there on.
      FlipBits(png, random, 8);
      RepairChecksums(png);
      return "png-flipped-bits-valid-checksums";
    case 2:
      CutShort(png, random);
      return "png-cut-short";
    default: {
      const auto chunks = Chunks(png);
      if (chunks.empty()) return "png-unchanged";
      const auto& [offset, length] = chunks[Below(random, chunks.size())];
      // Either any 32-bit value or one from 32 below to 31 above the true length. The sum wraps
      // modulo 2^32: for a chunk of length 0, a draw of 5 gives 4294967269. A draw of 32 leaves
      // the length as it was.
      const std::uint32_t wrong = random() % 2 == 0
                                      ? static_cast<std::uint32_t>(random())
                                      : length + static_cast<std::uint32_t>(Below(random, 64)) - 32;
      PutBigEndian32(png, offset, wrong);
      // The repair reads the wrong length just written. If it stays within the file, the checksum
      // goes where that length puts it; if it runs past the end, this chunk and those after it are
      // left as they are.
      if (random() % 2 == 0) RepairChecksums(png);
      return "png-wrong-chunk-length";
    }
  }
}

std::string DamageVideo(Bytes& video, Random& random) {
  if (random() % 2 == 0) {
    CutShort(video, random);
    return "cut-short";
  }
  // Headers are small: half of the flips land in the first kilobyte.
  const std::size_t flips = 1 + Below(random, 16);
  for (std::size_t i = 0; i < flips; ++i) {
    // The other half of the draws span the whole file, first kilobyte included. A byte is replaced
    // by a random value, not flipped bit by bit, so it may come out the same.
    const std::size_t span =
        random() % 2 == 0 ? std::min<std::size_t>(1024, video.size()) : video.size();
    if (span > 0) video[Below(random, span)] = static_cast<std::uint8_t>(random());
  }
  return "flipped-bytes";
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// One run of the program. Its folder holds the damaged input, stderr.txt and, if the run writes
// it, track.csv; MakeCase fills the description, and the main loop sets the start time and the
// process.
struct Case {
  std::int64_t index = 0;
  std::string kind;
  fs::path folder;
  std::vector<std::string> arguments;
  pid_t pid = -1;
  std::chrono::steady_clock::time_point started;
};

Case MakeCase(std::int64_t index, const Seeds& seeds, const Options& options,
              const fs::path& root) {
  // Each case has its own generator, so its damage depends on the seed and its index, not on the
  // number of jobs or the order of finishing. Seed 1, case 7 starts from 1000010. Adding, removing
  // or reordering draws below changes what the same seed produces.
  Random random(options.seed * 1'000'003u + static_cast<std::uint64_t>(index));
  Case c;
  c.index = index;
  c.folder = root / ("case" + std::to_string(index));
  fs::create_directories(c.folder);
  std::string source;
  if (random() % 2 == 0) {
    // A sequence of three images, one of them damaged.
    const std::size_t damaged = Below(random, 3);
    for (std::size_t i = 0; i < 3; ++i) {
      Bytes png = seeds.pngs[Below(random, seeds.pngs.size())];
      // The image's position goes into the kind, as in png-cut-short-image1, so the closing
      // summary counts the positions separately.
      if (i == damaged) c.kind = DamagePng(png, random) + "-image" + std::to_string(i);
      WriteBytes(c.folder / ("image" + std::to_string(i) + ".png"), png);
    }
    source = (c.folder / "image%d.png").string();
  } else {
    auto seed = seeds.videos.begin();
    std::advance(seed, static_cast<std::ptrdiff_t>(Below(random, seeds.videos.size())));
    Bytes video = seed->second;
    c.kind = seed->first + "-" + DamageVideo(video, random);
    const fs::path path = c.folder / ("clip." + seed->first);
    WriteBytes(path, video);
    source = path.string();
  }
  c.arguments = {options.program, "--headless", "--source",
                 source,          "--output",   (c.folder / "track.csv").string()};
  return c;
}

// Returns in the parent only; the child either becomes the program or exits. Standard output is
// discarded, while stderr goes to the file that Judge reads.
pid_t Launch(const Case& c) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_WRONLY);
  const int errors = open((c.folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(null, STDOUT_FILENO);
  dup2(errors, STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : c.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // execv doesn't search PATH, so --program has to be a path. It returns only on failure.
  execv(argv[0], argv.data());
  // _exit skips the exit handlers and stream buffers copied from the parent, which would otherwise
  // run or be written twice. Judge reports status 127 as a failure.
  _exit(127);
}

// What is wrong with a finished case; empty when it ended as promised.
std::string Judge(const Case& c, int status) {
  std::ifstream in(c.folder / "stderr.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string text;
  for (const std::string& line : lines) text += "\n    " + line;
  // Has to come before the exit status is read, which means something only for a process that
  // ended by itself.
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status)) + text;
  const int code = WEXITSTATUS(status);
  const bool output = fs::exists(c.folder / "track.csv");
  if (code != 0 && code != 2) return "exit status " + std::to_string(code) + text;
  if (lines.size() > 1) return "more than one line on stderr" + text;
  if (code == 2 && lines.size() != 1) return "exit status 2 without its one-line message";
  if (code == 2 && output) return "exit status 2 left an output file";
  if (code == 0 && !output) return "exit status 0 without an output file";
  // Reached with at most one line on stderr. It catches a report that fits on that line even
  // though the exit status and the output file are as expected.
  for (const char* report : {"Sanitizer", "runtime error", "CRITICAL", "WARNING"})
    if (text.find(report) != std::string::npos) return std::string("stderr shows ") + report + text;
  return {};
}

bool ParseOptions(int argc, char** argv, Options& options) {
  // Options come in pairs of name and value. A last name without a value is not visited here; it
  // makes argc even, which the final test rejects.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--program") {
      options.program = value;
    } else if (name == "--cases") {
      options.cases = std::stoll(value);
    } else if (name == "--seed") {
      options.seed = std::stoull(value);
    } else if (name == "--jobs") {
      // With no job allowed, the main loop would never start a case and never end.
      options.jobs = std::max(1, std::stoi(value));
    } else if (name == "--timeout") {
      options.timeoutSeconds = std::stoi(value);
    } else if (name == "--keep") {
      options.keep = value;
    } else {
      return false;
    }
  }
  return !options.program.empty() && argc % 2 == 1;
}

int Main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << "usage: " << argv[0]
              << " --program PATH [--cases N] [--seed S] [--jobs J] [--timeout SECONDS]"
                 " [--keep DIR]\n";
    return 2;
  }
  std::string error;
  if (!EnsureGstreamer(error)) {
    std::cerr << error << '\n';
    return 1;
  }
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/vantrel-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  const fs::path keep = options.keep.empty() ? root / "failures" : fs::path(options.keep);
  Seeds seeds;
  if (!MakeSeeds(root, seeds)) {
    std::cerr << "the undamaged recordings could not be made\n";
    return 1;
  }

  const auto start = std::chrono::steady_clock::now();
  std::map<int, std::int64_t> statuses;
  std::map<std::string, std::int64_t> kinds;
  std::int64_t failures = 0;
  std::vector<Case> running;
  std::int64_t next = 0;
  // A single thread starts the cases and polls them. Free places are filled first, then each
  // running case is checked once without blocking; the loop ends when no case is left to start or
  // to wait for.
  while (next < options.cases || !running.empty()) {
    while (next < options.cases && static_cast<int>(running.size()) < options.jobs) {
      Case c = MakeCase(next++, seeds, options, root);
      c.started = std::chrono::steady_clock::now();
      c.pid = Launch(c);
      running.push_back(std::move(c));
    }
    bool finishedAny = false;
    for (auto it = running.begin(); it != running.end();) {
      int status = 0;
      std::string problem;
      const pid_t done = waitpid(it->pid, &status, WNOHANG);
      if (done == 0) {
        if (std::chrono::steady_clock::now() - it->started <
            std::chrono::seconds(options.timeoutSeconds)) {
          ++it;
          continue;
        }
        // SIGKILL can't be caught or ignored, so the blocking wait that follows gets an end and
        // clears the process entry. Judge is not asked, as the status would only show this kill.
        kill(it->pid, SIGKILL);
        waitpid(it->pid, &status, 0);
        problem = "no end within " + std::to_string(options.timeoutSeconds) + " s";
      } else {
        problem = Judge(*it, status);
        // Only cases that passed are counted here, so the counts for exit 0 and exit 2 and the
        // failures add up to the number of cases.
        if (problem.empty()) ++statuses[WEXITSTATUS(status)];
      }
      ++kinds[it->kind];
      if (!problem.empty()) {
        ++failures;
        const fs::path kept = keep / it->folder.filename();
        fs::create_directories(keep);
        fs::rename(it->folder, kept);
        std::ostringstream command;
        for (const std::string& argument : it->arguments) command << argument << ' ';
        std::cout << "FAIL case " << it->index << " (" << it->kind << "): " << problem
                  << "\n  files in " << kept << "\n  command: " << command.str() << "\n";
      } else {
        fs::remove_all(it->folder);
      }
      it = running.erase(it);
      finishedAny = true;
    }
    // Pauses only when nothing ended in this round; otherwise the free places are filled at once.
    if (!finishedAny) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::cout << options.cases << " cases, seed " << options.seed << ", " << options.jobs
            << " at a time, " << seconds << " s: exit 0 " << statuses[0] << ", exit 2 "
            << statuses[2] << ", failed " << failures << "\n";
  for (const auto& [kind, count] : kinds) std::cout << "  " << kind << ": " << count << "\n";
  // After a failure the root stays, because by default the kept cases lie inside it.
  if (failures == 0) fs::remove_all(root);
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace vantrel::testing

int main(int argc, char** argv) { return vantrel::testing::Main(argc, argv); }
