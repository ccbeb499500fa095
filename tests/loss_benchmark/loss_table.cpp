/*
 * Judges tracked frames against the known object pixels and turns the tallies into a pass or fail
 * and a Markdown table. TrulyLost gives the truth for one row, and Count adds its comparison with
 * the program's verdict to a scene's SceneResult. Once the rows are counted, MeetsGoals and
 * FormatTable read the finished results without changing them. Shares over several scenes come
 * from summed row counts, so a long scene weighs more than a short one.
 */
#include "loss_benchmark/loss_table.h"

#include <algorithm>
#include <cstdio>

namespace vantrel::testing {

bool TrulyLost(const SceneFrame& frame, const SceneBox& rectangle) {
  std::int64_t inside = 0;
  // Clamping keeps the mask index inside the frame. A rectangle wholly outside leaves left > right
  // or top > bottom, so the loops don't run and inside stays 0.
  const std::int32_t left = std::max(0, rectangle.left);
  const std::int32_t right = std::min(frame.width - 1, rectangle.right);
  const std::int32_t top = std::max(0, rectangle.top);
  const std::int32_t bottom = std::min(frame.height - 1, rectangle.bottom);
  for (std::int32_t y = top; y <= bottom; ++y)
    for (std::int32_t x = left; x <= right; ++x)
      inside += frame.objectMask[static_cast<std::size_t>(y) * frame.width + x];
  // Doubling avoids the rounding of objectArea / 2. With an area of 32, 16 pixels inside give 32 <
  // 32, not lost; 12 give 24 < 32, lost.
  return frame.objectArea == 0 || 2 * inside < frame.objectArea;
}

// Keeps rows equal to agreed + falseLost + missedLost; only rows that disagree leave their frame
// number.
void Count(SceneResult& result, const TrackedRow& row, bool trulyLost) {
  ++result.rows;
  if (row.lost == trulyLost) {
    ++result.agreed;
    return;
  }
  if (row.lost) {
    ++result.falseLost;
  } else {
    ++result.missedLost;
  }
  result.disagreements.push_back(row.frame);
}

namespace {

std::string Percent(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f %%", 100.0 * share);
  return text;
}

// Leaves the total's disagreements empty, since frame numbers of different scenes would be
// ambiguous together.
SceneResult Total(const std::vector<SceneResult>& results, SceneGroup group, const char* name) {
  SceneResult total;
  total.name = name;
  total.group = group;
  for (const SceneResult& r : results) {
    if (r.group != group) continue;
    total.rows += r.rows;
    total.agreed += r.agreed;
    total.falseLost += r.falseLost;
    total.missedLost += r.missedLost;
  }
  return total;
}

std::string Line(const SceneResult& r, bool bold) {
  const std::string b = bold ? "**" : "";
  return "| " + b + r.name + b + " | " + std::to_string(r.rows) + " | " + Percent(r.Agreement()) +
         " | " + std::to_string(r.falseLost) + " | " + std::to_string(r.missedLost) + " |\n";
}

}  // namespace

bool MeetsGoals(const std::vector<SceneResult>& results, const LossGoals& goals,
                std::string& failures) {
  failures.clear();
  SceneResult all;
  for (const SceneResult& r : results) {
    all.rows += r.rows;
    all.agreed += r.agreed;
    // Agreement() is 1.0 without rows, so the comparison below would let an empty scene pass.
    if (r.rows == 0) failures += r.name + ": no tracked rows\n";
    // Compares the unrounded share: 0.9496 misses a goal of 0.95 although Percent prints it as
    // 95.0 %.
    if (r.Agreement() < goals.perScene)
      failures += r.name + ": " + Percent(r.Agreement()) + " agreement, below " +
                  Percent(goals.perScene) + "\n";
  }
  if (all.Agreement() < goals.overall)
    failures += "overall: " + Percent(all.Agreement()) + " agreement, below " +
                Percent(goals.overall) + "\n";
  return failures.empty();
}

std::string FormatTable(const std::vector<SceneResult>& results) {
  std::string table =
      "| scene | tracked rows | agreement | false \"lost\" | missed \"lost\" |\n"
      "|---|---:|---:|---:|---:|\n";
  // The order here is the order of the parts in the table. A group not listed would be missing
  // from the last line too, which adds up the part totals.
  const struct {
    SceneGroup group;
    const char* total;
  } parts[] = {{SceneGroup::Tuning, "tuning, all"},
               {SceneGroup::HeldOut, "held out, all"},
               {SceneGroup::AddedLater, "added later, all"}};
  SceneResult all;
  all.name = "all scenes";
  for (const auto& part : parts) {
    bool any = false;
    for (const SceneResult& r : results) {
      if (r.group != part.group) continue;
      table += Line(r, false);
      any = true;
    }
    if (!any) continue;
    const SceneResult total = Total(results, part.group, part.total);
    table += Line(total, true);
    all.rows += total.rows;
    all.agreed += total.agreed;
    all.falseLost += total.falseLost;
    all.missedLost += total.missedLost;
  }
  table += Line(all, true);
  return table;
}

}  // namespace vantrel::testing
