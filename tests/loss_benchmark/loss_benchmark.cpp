// The track-loss benchmark of this build: writes every labelled scene, replays it headless with
// a selection on the object at frame 0, and compares the `lost` column with the truth.
//
//   vantrel_loss_benchmark_320x240                  the table (Markdown) on standard output
//   ... --check                                     exit status 1 unless the goals are met
//   ... --goals OVERALL PER-SCENE                   other goals than 0.98 and 0.95
//   ... --details                                   the frames where verdict and truth differ
//   ... --scene NAME                                only that scene
//   ... --loss-threshold T                          handed to the replay
//   ... --picture FILE --picture-scene NAME         a strip of that scene's frames (PNG)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/program_options.h"
#include "app/replay/headless_replay.h"
#include "core/frame_geometry.h"
#include "loss_benchmark/loss_scenes.h"
#include "loss_benchmark/loss_table.h"
#include "platform/png_writer.h"
#include "tests/support/csv_fields.h"
#include "tests/support/test_media.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// An empty scene, lossThreshold or picture means that the option was not given: Run then takes
// every scene, passes no threshold to the replay and draws nothing.
struct Arguments {
  bool check = false;
  bool details = false;
  std::string scene;
  std::string lossThreshold;
  std::string picture;
  std::string pictureScene = "occluded-behind-bar";
  LossGoals goals;
};

// The test for a following value is part of each match, so a last argument such as "--scene" with
// nothing after it falls through to the final branch and is reported as incomplete. A repeated
// option overwrites the earlier value. On false the arguments may be partly filled and must not be
// used.
bool ParseArguments(int argc, char** argv, Arguments& arguments) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--check") {
      arguments.check = true;
    } else if (a == "--goals" && i + 2 < argc) {
      // The increments stand in separate statements, so their order is fixed: "--goals 0.9 0.8"
      // sets overall to 0.9 and perScene to 0.8. The condition i + 2 < argc has made sure that
      // both values exist.
      arguments.goals.overall = std::atof(argv[++i]);
      arguments.goals.perScene = std::atof(argv[++i]);
    } else if (a == "--details") {
      arguments.details = true;
    } else if (a == "--scene" && hasValue) {
      arguments.scene = argv[++i];
    } else if (a == "--loss-threshold" && hasValue) {
      arguments.lossThreshold = argv[++i];
    } else if (a == "--picture" && hasValue) {
      arguments.picture = argv[++i];
    } else if (a == "--picture-scene" && hasValue) {
      arguments.pictureScene = argv[++i];
    } else {
      std::cerr << "unknown or incomplete argument: " << a << "\n";
      return false;
    }
  }
  return true;
}

// The format must stay the same as the pattern in Recording, which is how the written frames are
// found again: index 7 gives frame007.png in both.
std::string FrameName(const fs::path& folder, std::int32_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame%03d.png", index);
  return (folder / name).string();
}

// The recording of a scene as the program is given it: the PNG sequence itself, or a video file
// made from it with lossy compression.
std::string Recording(const LossScene& scene, const fs::path& folder, std::string& error) {
  // The %03d is left unexpanded on purpose: the reader of the sequence fills in the frame numbers,
  // which start at 0.
  const std::string pattern = (folder / "frame%03d.png").string();
  // An empty result is the sign of failure, and Run tests for it before it uses the path. The two
  // video cases read the PNG files, so the frames must have been written first.
  switch (scene.Description().encoding) {
    case SceneEncoding::Png:
      return pattern;
    case SceneEncoding::Jpeg: {
      const std::string path = (folder / "clip.avi").string();
      if (!EncodePngSequence(pattern, "video/x-raw,format=I420 ! jpegenc quality=40 ! avimux", path,
                             error))
        return {};
      return path;
    }
    case SceneEncoding::Vp8: {
      const std::string path = (folder / "clip.webm").string();
      if (!EncodePngSequence(pattern,
                             "video/x-raw,format=I420 ! vp8enc deadline=1 threads=1 ! webmmux",
                             path, error))
        return {};
      return path;
    }
  }
  return {};
}

// Column 0 is the frame, columns 2 to 5 are left, top, right and bottom, and column 12 is the
// verdict, where "1" means lost. The row number in the vector is not the frame number, since rows
// without a verdict are left out. A file that cannot be opened gives an empty vector. The number
// columns of a kept row must hold numbers, because std::stoll and std::stoi throw otherwise.
std::vector<TrackedRow> ReadTrackedRows(const std::string& path) {
  std::vector<TrackedRow> rows;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() != 13 || fields[12].empty()) continue;  // not tracked
    TrackedRow row;
    row.frame = std::stoll(fields[0]);
    row.rectangle = {std::stoi(fields[2]), std::stoi(fields[3]), std::stoi(fields[4]),
                     std::stoi(fields[5])};
    row.lost = fields[12] == "1";
    rows.push_back(row);
  }
  return rows;
}

// Grey frames halved, each with a bar underneath: left half the truth, right half the verdict
// (green held, red lost); the object's pixels tinted, the rectangle drawn over them.
void WritePicture(const std::string& path, const LossScene& scene,
                  const std::vector<TrackedRow>& rows) {
  // With frames of 320 x 240, a halved frame is 160 x 120 and a cell 164 x 132, so the picture of
  // 4 columns and 2 rows measures 656 x 264.
  constexpr std::int32_t Columns = 4, Shown = 8, Bar = 8, Gap = 4;
  const std::int32_t w = FrameWidth / 2, h = FrameHeight / 2;
  const std::int32_t cellW = w + Gap, cellH = h + Bar + Gap;
  const std::int32_t width = Columns * cellW, height = (Shown / Columns) * cellH;
  // The white fill is what shows in the gaps between cells, in the row between frame and bar, and
  // in the bar's middle column.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3, 255);
  const auto put = [&](std::int32_t x, std::int32_t y, std::uint8_t r, std::uint8_t g,
                       std::uint8_t b) {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
  };
  for (std::int32_t k = 0; k < Shown; ++k) {
    // Spreads the eight cells evenly from the first row to the last: 60 rows give rows 0, 8, 16,
    // 25, 33, 42, 50 and 59. With fewer than eight rows some appear twice. An empty vector would
    // make size() - 1 wrap round, so the caller checks the size first.
    const TrackedRow& row = rows[static_cast<std::size_t>(k) * (rows.size() - 1) / (Shown - 1)];
    // The frame is rendered anew because Run has cleared the grey values of its own copies. For a
    // JPEG or VP8 scene the picture therefore shows the scene before compression.
    const SceneFrame frame = scene.Render(static_cast<std::int32_t>(row.frame));
    const bool truth = TrulyLost(frame, row.rectangle);
    const std::int32_t ox = (k % Columns) * cellW, oy = (k / Columns) * cellH;
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        // Halving takes the upper left pixel of each 2 x 2 block, without averaging, so grey value
        // and mask come from the same pixel.
        const std::size_t i = static_cast<std::size_t>(2 * y) * FrameWidth + 2 * x;
        const std::uint8_t g = frame.grey[i];
        // The tint halves red and green and lifts blue: grey 200 becomes (100, 100, 228). Grey 255
        // gives blue 255, so the sum still fits a byte.
        if (frame.objectMask[i]) {
          put(ox + x, oy + y, static_cast<std::uint8_t>(g / 2), static_cast<std::uint8_t>(g / 2),
              static_cast<std::uint8_t>(128 + g / 2));
        } else {
          put(ox + x, oy + y, g, g, g);
        }
      }
    }
    const SceneBox& r = row.rectangle;
    // The rectangle may reach past the frame. The test on x and y keeps its lines from running
    // into a neighbouring cell or outside the buffer.
    for (std::int32_t x = r.left / 2; x <= r.right / 2; ++x)
      for (const std::int32_t y : {r.top / 2, r.bottom / 2})
        if (x >= 0 && x < w && y >= 0 && y < h)
          put(ox + x, oy + y, row.lost ? 255 : 0, row.lost ? 0 : 230, 0);
    for (std::int32_t y = r.top / 2; y <= r.bottom / 2; ++y)
      for (const std::int32_t x : {r.left / 2, r.right / 2})
        if (x >= 0 && x < w && y >= 0 && y < h)
          put(ox + x, oy + y, row.lost ? 255 : 0, row.lost ? 0 : 230, 0);
    for (std::int32_t y = h + 1; y < h + Bar; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const bool lost = x < w / 2 ? truth : row.lost;
        if (x == w / 2) continue;
        put(ox + x, oy + y, lost ? 220 : 0, lost ? 0 : 180, 0);
      }
    }
  }
  WriteFile(path, EncodePng(width, height, PngColour::Rgb, pixels));
}

int Run(const Arguments& arguments) {
  // The process number in the name keeps two benchmarks running at the same time out of each
  // other's files.
  const fs::path folder =
      fs::temp_directory_path() / ("vantrel-loss-benchmark-" + std::to_string(::getpid()));
  std::vector<SceneResult> results;
  bool failed = false;
  for (const LossScene& scene : LossScenes(FrameWidth, FrameHeight)) {
    const SceneDescription& d = scene.Description();
    if (!arguments.scene.empty() && d.name != arguments.scene) continue;
    // Each scene starts with an empty folder. Otherwise the 30 frames of a short scene would be
    // followed by the leftover frames 30 to 99 of a longer one before it, and an old track.csv
    // could be taken for a new result.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<SceneFrame> frames;
    for (std::int32_t i = 0; i < d.frames; ++i) {
      SceneFrame frame = scene.Render(i);
      WriteFile(FrameName(folder, i),
                EncodePng(FrameWidth, FrameHeight, PngColour::Grey, frame.grey));
      // From here on the stored frames have no grey values, so TrulyLost has to judge by what
      // remains, such as the mask and the object's area.
      frame.grey.clear();
      frames.push_back(std::move(frame));
    }
    std::string error;
    const std::string source = Recording(scene, folder, error);
    if (source.empty()) {
      std::cerr << d.name << ": " << error << "\n";
      // A scene that fails is missing from the table but does not stop the others. The flag makes
      // the exit status 1 at the end, even without --check.
      failed = true;
      continue;
    }
    // The selection comes from the rendered frame 0, before any compression, and its right and
    // bottom are the last pixels inside.
    const SceneBox s = scene.Selection();
    std::vector<std::string> options = {"--headless",
                                        "--no-progress",
                                        "--source",
                                        source,
                                        "--fps",
                                        "30",
                                        "--event",
                                        "0:select:" + std::to_string(s.left) + "," +
                                            std::to_string(s.top) + "," + std::to_string(s.right) +
                                            "," + std::to_string(s.bottom),
                                        "--output",
                                        (folder / "track.csv").string()};
    if (!arguments.lossThreshold.empty()) {
      options.push_back("--loss-threshold");
      options.push_back(arguments.lossThreshold);
    }
    const auto parsed = ParseProgramOptions(options);
    std::ostringstream errors;
    if (!parsed || RunHeadlessReplay(*parsed, errors) != 0) {
      std::cerr << d.name << ": the replay failed: " << parsed.failure() << errors.str() << "\n";
      failed = true;
      continue;
    }
    const std::vector<TrackedRow> rows = ReadTrackedRows((folder / "track.csv").string());
    SceneResult result;
    result.name = d.name;
    result.group = d.group;
    for (const TrackedRow& row : rows) {
      // The row's frame is used as an index into the rendered frames, so a number outside them is
      // skipped and not counted.
      if (row.frame < 0 || row.frame >= static_cast<std::int64_t>(frames.size())) continue;
      Count(result, row, TrulyLost(frames[static_cast<std::size_t>(row.frame)], row.rectangle));
    }
    if (arguments.details && !result.disagreements.empty()) {
      std::cerr << d.name << ": frames that disagree:";
      for (const std::int64_t f : result.disagreements) std::cerr << " " << f;
      std::cerr << "\n";
    }
    // WritePicture needs rows to choose from; a scene with fewer than two tracked rows gets no
    // picture.
    if (!arguments.picture.empty() && d.name == arguments.pictureScene && rows.size() > 1)
      WritePicture(arguments.picture, scene, rows);
    results.push_back(result);
  }
  fs::remove_all(folder);
  std::cout << "Track-loss benchmark, " << FrameWidth << " x " << FrameHeight << "\n\n"
            << FormatTable(results);
  if (failed) return 1;
  if (arguments.check) {
    std::string failures;
    // With --scene the results hold just that scene, so the goals are then measured on it alone.
    if (!MeetsGoals(results, arguments.goals, failures)) {
      std::cout << "\nGoals not met:\n" << failures;
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace vantrel::testing

// Exit status 2 stands for bad arguments, which keeps them apart from the 1 that Run returns for a
// failed scene or missed goals.
int main(int argc, char** argv) {
  vantrel::testing::Arguments arguments;
  if (!vantrel::testing::ParseArguments(argc, argv, arguments)) return 2;
  return vantrel::testing::Run(arguments);
}
