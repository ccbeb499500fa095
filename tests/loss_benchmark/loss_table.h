// The benchmark's ground truth and its table: a tracked frame is truly lost when less than half
// of the object's pixels lie inside the rectangle the program delivered for it; each scene
// counts how often the program's `lost` agrees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loss_benchmark/loss_scenes.h"

namespace vantrel::testing {

// One tracked row of the program's CSV.
struct TrackedRow {
  std::int64_t frame = 0;
  SceneBox rectangle;
  bool lost = false;
};

// Whether less than half of the object lies inside the rectangle (inclusive, picture
// coordinates; parts outside the frame count as outside). An object without pixels is lost.
bool TrulyLost(const SceneFrame& frame, const SceneBox& rectangle);

struct SceneResult {
  std::string name;
  SceneGroup group = SceneGroup::Tuning;
  std::int32_t rows = 0;                    // tracked rows judged
  std::int32_t agreed = 0;                  // lost as the truth says
  std::int32_t falseLost = 0;               // lost = 1 while the object is inside
  std::int32_t missedLost = 0;              // lost = 0 while it is not
  std::vector<std::int64_t> disagreements;  // frames
  double Agreement() const { return rows ? static_cast<double>(agreed) / rows : 1.0; }
};

// Adds one row's verdict against the truth.
void Count(SceneResult& result, const TrackedRow& row, bool trulyLost);

// The goals: at least `overall` of all rows agree and at least `perScene` in every scene.
struct LossGoals {
  double overall = 0.98;
  double perScene = 0.95;
};
bool MeetsGoals(const std::vector<SceneResult>& results, const LossGoals& goals,
                std::string& failures);

// A Markdown table: the tuning scenes, the held-out ones and those added later, each part with
// its total.
std::string FormatTable(const std::vector<SceneResult>& results);

}  // namespace vantrel::testing
