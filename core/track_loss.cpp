#include "core/track_loss.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/frame_geometry.h"
#include "core/processing_state.h"

namespace vantrel {

namespace {

// A sampled pixel that differs by more than this (in the reference's mean absolute deviations,
// after both sides are brought to the same mean and spread) does not show the reference.
constexpr double PixelTolerance = 0.5;
// What an unrelated or missing pixel costs when placing the reference.
constexpr double MissingCost = 2.0;
// A window's spread is taken as at least this share of the reference's, so that a flat area
// is not stretched into false detail.
constexpr double SpreadFloor = 0.25;
// The reference is sampled on about this many points a side.
constexpr std::int32_t SamplesPerSide = 20;

}  // namespace

void TrackLoss::TakeReference() {
  if (TemplateWidth < 1 || TemplateHeight < 1) return;
  width_ = TemplateWidth;
  height_ = TemplateHeight;
  reference_.resize(static_cast<std::size_t>(width_) * height_);
  for (std::int32_t i = 0; i < height_; ++i)
    for (std::int32_t j = 0; j < width_; ++j)
      reference_[static_cast<std::size_t>(i) * width_ + j] = TemplatePlane[i * FrameWidth + j];
  contrast_ = -1.0;

  // The sampled points, with the reference's values brought to mean 0 and spread 1.
  step_ = Max(1, Min(width_, height_) / SamplesPerSide);
  samples_.clear();
  double mean = 0.0;
  for (std::int32_t i = 0; i < height_; i += step_)
    for (std::int32_t j = 0; j < width_; j += step_)
      samples_.push_back({i, j, reference_[static_cast<std::size_t>(i) * width_ + j]});
  for (const Sample& s : samples_) mean += s.value;
  mean /= static_cast<double>(samples_.size());
  double spread = 0.0;
  for (const Sample& s : samples_) spread += std::abs(s.value - mean);
  spread /= static_cast<double>(samples_.size());
  spread_ = spread;
  for (Sample& s : samples_) s.normalised = spread > 0 ? (s.value - mean) / spread : 0.0;
  window_.resize(samples_.size());
}

// How badly the reference fits with its lowest row at plane row `row` and left column `x`:
// the mean difference per sampled point, after mean and spread are matched; points off the
// frame cost MissingCost. False when less than half of the points lie in the frame.
bool TrackLoss::Fit(std::int32_t x, std::int32_t row, Placement& placement) {
  std::size_t inside = 0;
  double sum = 0.0;
  for (std::size_t k = 0; k < samples_.size(); ++k) {
    const std::int32_t px = x + samples_[k].column, py = row + samples_[k].row;
    if (px < 0 || px >= FrameWidth || py < 0 || py >= FrameHeight) {
      window_[k] = -1;
      continue;
    }
    window_[k] = IntensityPlane[py * FrameWidth + px];
    sum += window_[k];
    ++inside;
  }
  if (2 * inside < samples_.size()) return false;
  const double mean = sum / static_cast<double>(inside);
  double spread = 0.0;
  for (const std::int32_t v : window_)
    if (v >= 0) spread += std::abs(v - mean);
  spread = std::max(spread / static_cast<double>(inside), SpreadFloor * spread_);
  double cost = MissingCost * static_cast<double>(samples_.size() - inside);
  for (std::size_t k = 0; k < samples_.size(); ++k) {
    if (window_[k] < 0) continue;
    cost += std::min(MissingCost, std::abs(samples_[k].normalised - (window_[k] - mean) / spread));
  }
  placement = {x, row, cost / static_cast<double>(samples_.size()), mean, spread};
  return true;
}

LossFigures TrackLoss::Judge(std::int32_t score, std::int32_t outX, std::int32_t outRow,
                             const SearchSpread& spread, std::int32_t rectangleWidth,
                             std::int32_t rectangleHeight) {
  LossFigures figures;
  if (!HasReference() || score >= NoMatchScore || spread.positions < 1) {
    figures.lost = true;
    figures.contrast = contrast_ < 0 ? 0.0 : contrast_;
    return figures;
  }
  // The first search is made with the reference itself: its spread is the neighbourhood's.
  if (contrast_ < 0) {
    const double pixels = static_cast<double>(TemplateWidth) * TemplateHeight;
    contrast_ = static_cast<double>(spread.scoreSum) / spread.positions / pixels;
  }
  figures.contrast = contrast_;
  if (contrast_ <= 0.0 || spread_ <= 0.0) {
    figures.lost = true;
    return figures;
  }
  if (rectangleWidth < 1) rectangleWidth = width_;
  if (rectangleHeight < 1) rectangleHeight = height_;

  // Where the reference fits best around the window found (from its top edge, as the search
  // reports it), coarsely over half its size each way, then to the pixel.
  const std::int32_t lowestRow = outRow - height_ + 1;
  const std::int32_t reachX = width_ / 2 + step_, reachY = height_ / 2 + step_;
  Placement best{};
  bool found = Fit(outX, lowestRow, best);
  const auto consider = [&](std::int32_t x, std::int32_t row) {
    Placement candidate{};
    if (!Fit(x, row, candidate)) return;
    if (!found || candidate.cost < best.cost) {
      best = candidate;
      found = true;
    }
  };
  for (std::int32_t dy = -reachY; dy <= reachY; dy += step_)
    for (std::int32_t dx = -reachX; dx <= reachX; dx += step_) consider(outX + dx, lowestRow + dy);
  if (step_ > 1) {
    const Placement coarse = best;
    for (std::int32_t dy = 1 - step_; dy < step_; ++dy)
      for (std::int32_t dx = 1 - step_; dx < step_; ++dx)
        if (dx != 0 || dy != 0) consider(coarse.x + dx, coarse.row + dy);
  }
  if (!found) {
    figures.lost = true;
    return figures;
  }

  // The share of the reference found there and inside the rectangle: the rectangle's columns
  // from outX, its rows the search window's shifted up by one (picture rows Top .. Bottom).
  const std::int32_t rectTop = outRow + 1, rectBottom = outRow + 2 - rectangleHeight;
  std::size_t shown = 0;
  for (const Sample& s : samples_) {
    const std::int32_t px = best.x + s.column, py = best.row + s.row;
    if (px < Max(0, outX) || px >= Min(FrameWidth, outX + rectangleWidth)) continue;
    if (py < Max(0, rectBottom) || py > Min(FrameHeight - 1, rectTop)) continue;
    const double v = (IntensityPlane[py * FrameWidth + px] - best.mean) / best.spread;
    // Within the values half a pixel around the point, so that a sub-pixel shift of the object
    // does not count as a change.
    double low = v, high = v;
    constexpr std::int32_t Neighbours[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& d : Neighbours) {
      const std::int32_t qx = px + d[0], qy = py + d[1];
      if (qx < 0 || qx >= FrameWidth || qy < 0 || qy >= FrameHeight) continue;
      const double w = (IntensityPlane[qy * FrameWidth + qx] - best.mean) / best.spread;
      low = std::min(low, (v + w) / 2);
      high = std::max(high, (v + w) / 2);
    }
    const double distance = s.normalised < low    ? low - s.normalised
                            : s.normalised > high ? s.normalised - high
                                                  : 0.0;
    if (distance < PixelTolerance) ++shown;
  }
  figures.offsetX = best.x - outX;
  figures.offsetY = lowestRow - best.row;
  figures.fitCost = best.cost;
  figures.share = static_cast<double>(shown) / static_cast<double>(samples_.size());
  figures.lost = 1.0 - figures.share >= threshold_;
  return figures;
}

}  // namespace vantrel
