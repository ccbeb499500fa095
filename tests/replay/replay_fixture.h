// The replay end to end, as the command line runs it, over PNG sequences that the tests write.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/program_options.h"
#include "app/replay/headless_replay.h"
#include "core/frame_geometry.h"
#include "tests/platform/png_writer.h"
#include "tests/support/csv_fields.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_media.h"

namespace vantrel::testing {

namespace fs = std::filesystem;

struct Row {
  std::int64_t frame;
  std::string mode;
  std::int32_t left, top, right, bottom, cx, cy, radius;
  std::string density;
  std::string time, score, lost;  // as written: empty where the row has none
};

// Picture value at (x, y) of frame `index` of a scene, top row first.
using Scene = std::function<std::uint8_t(std::int32_t index, std::int32_t x, std::int32_t y)>;

class ReplayTest : public TestFolderTest {
 protected:
  // Writes the scene as a PNG sequence (the value in the green channel) and returns its pattern.
  std::string WriteSequence(std::int32_t frames, const Scene& scene,
                            std::int32_t width = FrameWidth, std::int32_t height = FrameHeight) {
    for (std::int32_t index = 0; index < frames; ++index) {
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3, 0);
      for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
          pixels[(static_cast<std::size_t>(y) * width + x) * 3 + 1] = scene(index, x, y);
      char name[32];
      std::snprintf(name, sizeof name, "frame%03d.png", index);
      WriteFile((folder_ / name).string(), EncodePng(width, height, PngColour::Rgb, pixels));
    }
    return (folder_ / "frame%03d.png").string();
  }

  // Writes frames [first, last) of the scene at another size into the sequence.
  void WriteOtherSize(std::int32_t first, std::int32_t last, std::int32_t width,
                      std::int32_t height) {
    for (std::int32_t index = first; index < last; ++index) {
      char name[32];
      std::snprintf(name, sizeof name, "frame%03d.png", index);
      WriteFile((folder_ / name).string(),
                EncodePng(width, height, PngColour::Rgb, PatternPixels(width, height, 3, index)));
    }
  }

  // Encodes the image sequence `pattern` as a VP8 WebM file; sizes may change part-way.
  std::string EncodeWebm(const std::string& pattern) {
    const std::string path = (folder_ / "clip.webm").string();
    std::string error;
    // One colorimetry for every size: the muxer takes a change of size, not of colours.
    EXPECT_TRUE(EncodePngSequence(
        pattern, "video/x-raw,format=I420,colorimetry=bt601 ! vp8enc ! webmmux", path, error))
        << error;
    // The images were only the recording's material.
    for (const auto& entry : fs::directory_iterator(folder_))
      if (entry.path().extension() == ".png") fs::remove(entry.path());
    return path;
  }

  // Runs the replay with exactly these arguments, as the command line would; the status (-1
  // for arguments it refuses), stderr in errors_.
  int RunReplay(const std::vector<std::string>& arguments) {
    const auto options = ParseProgramOptions(arguments);
    EXPECT_TRUE(options) << options.failure();
    if (!options) return -1;
    std::ostringstream errors;
    const int status = RunHeadlessReplay(*options, errors);
    errors_ = errors.str();
    return status;
  }

  // Runs the replay as the command line would; the rows land in `rows_`.
  int Replay(std::vector<std::string> arguments) {
    const std::string output = (folder_ / "track.csv").string();
    arguments.insert(arguments.begin(), "--headless");
    // The progress line depends on where the tests run; a test that wants it asks for it.
    if (std::find(arguments.begin(), arguments.end(), "--progress") == arguments.end())
      arguments.push_back("--no-progress");
    arguments.push_back("--output");
    arguments.push_back(output);
    const int status = RunReplay(arguments);
    std::ifstream in(output);
    std::string line;
    lines_.clear();
    rows_.clear();
    while (std::getline(in, line)) lines_.push_back(line);
    for (std::size_t i = 1; i < lines_.size(); ++i) {
      Row row{};
      const std::vector<std::string> fields = SplitFields(lines_[i]);
      EXPECT_EQ(fields.size(), 13u) << lines_[i];
      if (fields.size() != 13u) continue;
      row.frame = std::stoll(fields[0]);
      row.mode = fields[1];
      std::int32_t* const integers[] = {&row.left, &row.top, &row.right, &row.bottom,
                                        &row.cx,   &row.cy,  &row.radius};
      // A skipped frame's rectangle is empty: 0 here, the fields themselves are in lines_.
      for (std::size_t k = 0; k < 7; ++k)
        *integers[k] = fields[2 + k].empty() ? 0 : std::stoi(fields[2 + k]);
      row.density = fields[9];
      row.time = fields[10];
      row.score = fields[11];
      row.lost = fields[12];
      rows_.push_back(row);
    }
    return status;
  }

  std::string OutputPath() const { return (folder_ / "track.csv").string(); }

  std::string errors_;
  std::vector<std::string> lines_;
  std::vector<Row> rows_;
};

inline std::uint8_t Texture(std::int32_t x, std::int32_t y) {
  std::uint32_t h =
      static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<std::uint8_t>(h);
}

inline std::string SelectEvent(std::int64_t frame, std::int32_t l, std::int32_t t, std::int32_t r,
                               std::int32_t b) {
  return std::to_string(frame) + ":select:" + std::to_string(l) + "," + std::to_string(t) + "," +
         std::to_string(r) + "," + std::to_string(b);
}

}  // namespace vantrel::testing
