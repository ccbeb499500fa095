#include "core/track_loss.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/frame_geometry.h"

namespace vantrel {

namespace {

// A sampled point that differs by more than this (in the reference's mean absolute deviations,
// after both sides are brought to the same mean and spread) from every value half a pixel
// around its place does not show the reference.
constexpr double PixelTolerance = 0.5;
// ... and the values half a pixel around it widen that by at most this much, so that a rough
// texture does not match whatever is put in its place.
constexpr double SubPixelReach = 0.5;
// A window's spread is taken as at least this share of the reference's, so that a flat area
// is not stretched into false detail.
constexpr double SpreadFloor = 0.25;
// The reference is sampled on at most this many points a side.
constexpr std::int32_t SamplesPerSide = 20;
// Every this many judgements the reference takes the object's present look, when at least this
// share of it is shown: often enough to follow a turn or a change of light, seldom enough that
// the whole-pixel placement does not drift with the object as the tracking's template does.
constexpr std::int32_t RefreshEvery = 5;
constexpr double RefreshShare = 0.8;

bool InFrame(std::int32_t x, std::int32_t row) {
  return x >= 0 && x < FrameWidth && row >= 0 && row < FrameHeight;
}

}  // namespace

void TrackLoss::TakeReference(const FrameState& state) {
  if (state.TemplateWidth < 1 || state.TemplateHeight < 1) return;
  width_ = state.TemplateWidth;
  height_ = state.TemplateHeight;
  contrast_ = -1.0;
  sinceRefresh_ = 0;
  step_ = std::max(1, (std::min(width_, height_) + SamplesPerSide - 1) / SamplesPerSide);
  samples_.clear();
  for (std::int32_t i = step_ / 2; i < height_; i += step_)
    for (std::int32_t j = step_ / 2; j < width_; j += step_)
      samples_.push_back({i, j, state.TemplatePlane[i * FrameWidth + j]});
  window_.resize(samples_.size());
  Normalise();
}

void TrackLoss::Normalise() {
  double mean = 0.0, count = 0.0;
  for (const Sample& s : samples_) {
    if (!s.alive) continue;
    mean += s.value;
    ++count;
  }
  if (count == 0) {
    spread_ = 0.0;
    return;
  }
  mean /= count;
  double spread = 0.0;
  for (const Sample& s : samples_)
    if (s.alive) spread += std::abs(s.value - mean);
  spread_ = spread / count;
  for (Sample& s : samples_) s.normalised = spread_ > 0 ? (s.value - mean) / spread_ : 0.0;
}

// How badly the reference fits with its lowest row at plane row `row` and left column `x`:
// the mean difference per live point, after mean and spread are matched; points off the frame
// cost MissingCost. False when less than half of the points lie in the frame, or when the place
// fits worse than `bound`.
bool TrackLoss::Fit(const FramePlane& plane, std::int32_t x, std::int32_t row, Placement& placement,
                    double bound) {
  std::size_t inside = 0, alive = 0;
  double sum = 0.0;
  for (std::size_t k = 0; k < samples_.size(); ++k) {
    const Sample& s = samples_[k];
    window_[k] = -1;
    if (!s.alive) continue;
    ++alive;
    if (!InFrame(x + s.column, row + s.row)) continue;
    window_[k] = plane[(row + s.row) * FrameWidth + x + s.column];
    sum += window_[k];
    ++inside;
  }
  if (alive == 0 || 2 * inside < alive) return false;
  const double mean = sum / static_cast<double>(inside);
  double spread = 0.0;
  for (const std::int32_t v : window_)
    if (v >= 0) spread += std::abs(v - mean);
  spread = std::max(spread / static_cast<double>(inside), SpreadFloor * spread_);
  // A place that is already worse than `bound` is left as soon as that shows.
  const double limit = bound * static_cast<double>(alive);
  const double scale = 1.0 / spread;
  double cost = MissingCost * static_cast<double>(alive - inside);
  for (std::size_t k = 0; k < samples_.size() && cost <= limit; ++k) {
    if (window_[k] < 0) continue;
    cost += std::min(MissingCost, std::abs(samples_[k].normalised - (window_[k] - mean) * scale));
  }
  if (cost > limit) return false;
  placement = {x, row, cost / static_cast<double>(alive), mean, spread};
  return true;
}

// Keeps the place in `best` when it fits better (or is the first that fits at all).
void TrackLoss::Consider(const FramePlane& plane, std::int32_t x, std::int32_t row, Placement& best,
                         bool& found) {
  Placement candidate{};
  if (Fit(plane, x, row, candidate, found ? best.cost : MissingCost) &&
      (!found || candidate.cost < best.cost)) {
    best = candidate;
    found = true;
  }
}

// Whether the point shows the reference at the placement: its value within PixelTolerance of
// the values half a pixel around its place, so that a sub-pixel shift is no change.
bool TrackLoss::Shows(const FramePlane& plane, const Sample& s, const Placement& at) const {
  const std::int32_t px = at.x + s.column, py = at.row + s.row;
  if (!s.alive || !InFrame(px, py)) return false;
  const double v = (plane[py * FrameWidth + px] - at.mean) / at.spread;
  double low = v, high = v;
  constexpr std::int32_t Neighbours[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const auto& d : Neighbours) {
    if (!InFrame(px + d[0], py + d[1])) continue;
    const double w = (plane[(py + d[1]) * FrameWidth + px + d[0]] - at.mean) / at.spread;
    low = std::min(low, (v + w) / 2);
    high = std::max(high, (v + w) / 2);
  }
  low = std::max(low, v - SubPixelReach);
  high = std::min(high, v + SubPixelReach);
  const double distance = s.normalised < low    ? low - s.normalised
                          : s.normalised > high ? s.normalised - high
                                                : 0.0;
  return distance < PixelTolerance;
}

// Takes the object's look at the placement, so that slow changes (turning, light) are followed:
// points that show the reference take their new values; those that do not (covered, or changed
// too fast) are dropped for good, so that what covers the object slowly never becomes part of it.
void TrackLoss::Refresh(const FramePlane& plane, const Placement& at) {
  for (const Sample& s : samples_)
    if (!InFrame(at.x + s.column, at.row + s.row)) return;
  for (Sample& s : samples_) {
    if (!s.alive) continue;
    if (Shows(plane, s, at)) {
      s.value = plane[(at.row + s.row) * FrameWidth + at.x + s.column];
    } else {
      s.alive = false;
    }
  }
  Normalise();
  sinceRefresh_ = 0;
}

LossFigures TrackLoss::Judge(const FrameState& state, std::int32_t score, std::int32_t outX,
                             std::int32_t outRow, const SearchSpread& spread,
                             std::int32_t rectangleWidth, std::int32_t rectangleHeight) {
  const FramePlane& plane = state.IntensityPlane;
  LossFigures figures;
  if (!HasReference() || score >= NoMatchScore || spread.positions < 1) {
    figures.lost = true;
    figures.contrast = contrast_ < 0 ? 0.0 : contrast_;
    return figures;
  }
  // The first search is made with the reference itself: its spread is the neighbourhood's.
  if (contrast_ < 0) {
    const double pixels = static_cast<double>(state.TemplateWidth) * state.TemplateHeight;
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
  // reports it): over half its size each way at the sampling step, then to the pixel.
  const std::int32_t lowestRow = outRow - height_ + 1;
  const std::int32_t reachX = width_ / 2 + step_, reachY = height_ / 2 + step_;
  Placement best{};
  bool found = Fit(plane, outX, lowestRow, best);
  for (std::int32_t dy = -reachY; dy <= reachY; dy += step_)
    for (std::int32_t dx = -reachX; dx <= reachX; dx += step_)
      Consider(plane, outX + dx, lowestRow + dy, best, found);
  if (step_ > 1) {
    const Placement coarse = best;
    for (std::int32_t dy = 1 - step_; dy < step_; ++dy)
      for (std::int32_t dx = 1 - step_; dx < step_; ++dx)
        if (dx != 0 || dy != 0) Consider(plane, coarse.x + dx, coarse.row + dy, best, found);
  }
  if (!found) {
    figures.lost = true;
    return figures;
  }

  // The share of the reference's points shown there and inside the rectangle: its columns from
  // outX, its rows those of the search window shifted up by one (picture rows Top .. Bottom).
  const std::int32_t rectTop = outRow + 1, rectBottom = outRow + 2 - rectangleHeight;
  std::size_t shown = 0, everywhere = 0;
  for (const Sample& s : samples_) {
    if (!Shows(plane, s, best)) continue;
    ++everywhere;
    const std::int32_t px = best.x + s.column, py = best.row + s.row;
    if (px >= outX && px < outX + rectangleWidth && py >= rectBottom && py <= rectTop) ++shown;
  }
  figures.offsetX = best.x - outX;
  figures.offsetY = lowestRow - best.row;
  figures.fitCost = best.cost;
  figures.share = static_cast<double>(shown) / static_cast<double>(samples_.size());
  figures.lost = 1.0 - figures.share >= threshold_;
  if (++sinceRefresh_ >= RefreshEvery &&
      static_cast<double>(everywhere) >= RefreshShare * static_cast<double>(samples_.size()))
    Refresh(plane, best);
  return figures;
}

}  // namespace vantrel
