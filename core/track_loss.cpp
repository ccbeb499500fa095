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
// At each refresh the reference is also tried this much larger and smaller (a slow growth or
// shrinking, as of an object coming nearer or going away); a size is taken when it fits better
// by at least this share of the fit at the present size.
constexpr double ResizeStep = 1.06;
constexpr double ResizeGain = 0.1;
constexpr double MinScale = 0.5, MaxScale = 2.0;
// A point of the reference shows the background round the object, not the object, when it is
// joined to the reference's edge through points each within this much (in the reference's mean
// absolute deviations) of each of the frame's pixels from BackgroundMargin to BackgroundMargin +
// BackgroundDepth - 1 beyond the nearest edge (a smooth surrounding, not a texture that matches by
// chance).
constexpr double BackgroundTolerance = 0.25;
constexpr std::int32_t BackgroundMargin = 2, BackgroundDepth = 3;
// A point where the reference is smooth (its value within SmoothStep of a grid neighbour's)
// shows the object only when the difference to such a neighbour is found again too, within
// SlopeTolerance: a cover of another grain (a textured bar over a shaded ball) matches single
// values by chance now and then, but seldom the way they change from point to point.
constexpr double SmoothStep = 0.75;
constexpr double SlopeTolerance = 0.15;
// ... unless either point lies on a rough texture (its values half a pixel round it span this
// much or more), where a shift of a fraction of a pixel changes the difference anyway.
constexpr double RoughSpan = 0.6;

bool InFrame(std::int32_t x, std::int32_t y) {
  return x >= 0 && x < FrameWidth && y >= 0 && y < FrameHeight;
}

}  // namespace

void TrackLoss::TakeReference(const FrameState& state) {
  if (state.TemplateWidth < 1 || state.TemplateHeight < 1) return;
  width_ = state.TemplateWidth;
  height_ = state.TemplateHeight;
  contrast_ = -1.0;
  sinceRefresh_ = 0;
  resizing_ = 0;
  resizedTo_ = 1.0;
  scale_ = 1.0;
  step_ = std::max(1, (std::min(width_, height_) + SamplesPerSide - 1) / SamplesPerSide);
  samples_.clear();
  // Each point stands for the step x step cell round it; the last row's and column's cells
  // reach to the reference's edges.
  const auto low = [this](std::int32_t k) { return static_cast<double>(k - step_ / 2); };
  const auto high = [this](std::int32_t k, std::int32_t size) {
    return k + step_ < size ? static_cast<double>(k - step_ / 2 + step_)
                            : static_cast<double>(size);
  };
  perRow_ = (width_ - step_ / 2 + step_ - 1) / step_;
  for (std::int32_t i = step_ / 2; i < height_; i += step_)
    for (std::int32_t j = step_ / 2; j < width_; j += step_)
      samples_.push_back({i, j, low(j), high(j, width_), low(i), high(i, height_),
                          state.TemplatePlane[(height_ - 1 - i) * FrameWidth + j]});
  // Sized here, so that a pass allocates nothing.
  window_.resize(samples_.size());
  saved_.resize(samples_.size());
  present_.resize(samples_.size());
  presentLow_.resize(samples_.size());
  presentHigh_.resize(samples_.size());
  shownBefore_.assign(samples_.size(), 1);
  Resize(1.0);
  Normalise();
}

// Places the points as on the reference grown by `scale` about its centre.
void TrackLoss::Resize(double scale) {
  scale_ = scale;
  const double cx = width_ / 2.0, cy = height_ / 2.0;
  const auto at = [scale](double centre, double edge) { return centre + scale * (edge - centre); };
  for (Sample& s : samples_) {
    s.column = static_cast<std::int32_t>(std::floor(at(cx, s.baseColumn + 0.5)));
    s.row = static_cast<std::int32_t>(std::floor(at(cy, s.baseRow + 0.5)));
    s.left = at(cx, s.baseLeft);
    s.right = at(cx, s.baseRight);
    s.low = at(cy, s.baseLow);
    s.high = at(cy, s.baseHigh);
  }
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

// How badly the reference fits with its bottom row at picture row `bottom` and left column `x`:
// the mean difference per live point, after mean and spread are matched; points off the frame
// cost MissingCost. False when less than half of the points lie in the frame, or when the place
// fits worse than `bound`.
bool TrackLoss::Fit(std::int32_t x, std::int32_t bottom, Placement& placement, double bound) {
  std::size_t inside = 0, alive = 0;
  double sum = 0.0;
  for (std::size_t k = 0; k < samples_.size(); ++k) {
    const Sample& s = samples_[k];
    window_[k] = -1;
    if (!s.alive) continue;
    ++alive;
    if (!InFrame(x + s.column, bottom - s.row)) continue;
    window_[k] = (*plane_)[(bottom - s.row) * FrameWidth + x + s.column];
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
  placement = {x, bottom, cost / static_cast<double>(alive), mean, spread};
  return true;
}

// Keeps the place in `best` when it fits better (or is the first that fits at all).
void TrackLoss::Consider(std::int32_t x, std::int32_t bottom, Placement& best, bool& found) {
  Placement candidate{};
  if (Fit(x, bottom, candidate, found ? best.cost : MissingCost) &&
      (!found || candidate.cost < best.cost)) {
    best = candidate;
    found = true;
  }
}

// Marks the points that show the background round the object: those joined to the reference's
// edge through points that look like the frame just beyond the nearest edge (the corners of the
// box round a ball, say). Where that leaves less than a quarter of the points, all stay object.
void TrackLoss::FindBackground(const Placement& at) {
  const std::size_t n = samples_.size();
  const std::size_t perRow = static_cast<std::size_t>(perRow_);
  const auto likeOutside = [this, &at](const Sample& s) {
    const std::int32_t toLeft = s.column, toRight = width_ - 1 - s.column, toLow = s.row,
                       toHigh = height_ - 1 - s.row;
    const std::int32_t nearest = std::min({toLeft, toRight, toLow, toHigh});
    // Only outside the ellipse the reference's box holds: what a box round an object shows of
    // the background lies in its corners, and within the ellipse a part of the object as dark as
    // the background (the shaded side of a ball) is still the object.
    const double ex = (s.column + 0.5 - width_ / 2.0) / (width_ / 2.0);
    const double ey = (s.row + 0.5 - height_ / 2.0) / (height_ / 2.0);
    if (ex * ex + ey * ey < 1.0) return false;
    // The first pixel beyond the nearest edge, and the way further out.
    std::int32_t px = at.x + s.column, py = at.bottom - s.row, dx = 0, dy = 0;
    if (nearest == toLeft) {
      px = at.x - BackgroundMargin;
      dx = -1;
    } else if (nearest == toRight) {
      px = at.x + width_ - 1 + BackgroundMargin;
      dx = 1;
    } else if (nearest == toLow) {
      py = at.bottom + BackgroundMargin;
      dy = 1;
    } else {
      py = at.bottom - (height_ - 1) - BackgroundMargin;
      dy = -1;
    }
    for (std::int32_t d = 0; d < BackgroundDepth; ++d, px += dx, py += dy) {
      if (!InFrame(px, py)) return false;
      const double outside = ((*plane_)[py * FrameWidth + px] - at.mean) / at.spread;
      if (std::abs(outside - s.normalised) >= BackgroundTolerance) return false;
    }
    return true;
  };
  for (Sample& s : samples_) s.object = true;
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t k = 0; k < n; ++k) {
      Sample& s = samples_[k];
      if (!s.object) continue;
      const std::size_t column = k % perRow;
      const bool joined = column == 0 || column + 1 == perRow || k < perRow || k + perRow >= n ||
                          !samples_[k - 1].object || !samples_[k + 1].object ||
                          !samples_[k - perRow].object || !samples_[k + perRow].object;
      if (joined && likeOutside(s)) {
        s.object = false;
        grew = true;
      }
    }
  }
  std::size_t objects = 0;
  for (const Sample& s : samples_) objects += s.object ? 1 : 0;
  if (4 * objects < n)
    for (Sample& s : samples_) s.object = true;
}

// Whether the point shows the reference at the placement: its value within PixelTolerance of
// the values half a pixel around its place, so that a sub-pixel shift is no change.
bool TrackLoss::Shows(std::size_t k, const Placement& at) {
  const Sample& s = samples_[k];
  const std::int32_t px = at.x + s.column, py = at.bottom - s.row;
  presentLow_[k] = 1.0;
  presentHigh_[k] = -1.0;
  if (!s.alive || !InFrame(px, py)) return false;
  const double v = ((*plane_)[py * FrameWidth + px] - at.mean) / at.spread;
  double low = v, high = v;
  // Left, right, below, above.
  constexpr std::int32_t Neighbours[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
  for (const auto& d : Neighbours) {
    if (!InFrame(px + d[0], py + d[1])) continue;
    const double w = ((*plane_)[(py + d[1]) * FrameWidth + px + d[0]] - at.mean) / at.spread;
    low = std::min(low, (v + w) / 2);
    high = std::max(high, (v + w) / 2);
  }
  low = std::max(low, v - SubPixelReach);
  high = std::min(high, v + SubPixelReach);
  presentLow_[k] = low;
  presentHigh_[k] = high;
  const double distance = s.normalised < low    ? low - s.normalised
                          : s.normalised > high ? s.normalised - high
                                                : 0.0;
  return distance < PixelTolerance;
}

// Which points show the reference at the placement; returns how many do (or are isolated).
std::size_t TrackLoss::Present(const Placement& at) {
  for (std::size_t k = 0; k < samples_.size(); ++k)
    present_[k] = Shows(k, at) ? Seen::Shown : Seen::Missing;
  MarkIsolated();
  return static_cast<std::size_t>(
      std::count_if(present_.begin(), present_.end(), [](Seen s) { return s != Seen::Missing; }));
}

// A point that does not show the reference, while all its neighbours on the sampling grid do, is
// taken for noise or a sharp detail between the pixels rather than for a cover: it counts as
// present (keeping its value).
void TrackLoss::MarkIsolated() {
  const std::size_t n = samples_.size();
  const std::size_t perRow = static_cast<std::size_t>(perRow_);
  for (std::size_t k = 0; k < n; ++k) {
    if (present_[k] != Seen::Missing || !samples_[k].alive) continue;
    const std::size_t column = k % perRow;
    const auto shown = [this](std::size_t i) { return present_[i] == Seen::Shown; };
    if ((column == 0 || shown(k - 1)) && (column + 1 == perRow || shown(k + 1)) &&
        (k < perRow || shown(k - perRow)) && (k + perRow >= n || shown(k + perRow)))
      present_[k] = Seen::Isolated;
  }
}

// After Present: a shown point stays shown only when, along each axis of the sampling grid, a
// neighbour bears it out: one where the reference changes by SmoothStep or more (a texture, where
// the pair tells nothing more), or one whose present value differs from the point's as the
// reference's does, within SlopeTolerance (half a pixel either way allowed for, as in Shows).
void TrackLoss::ConfirmSlopes() {
  const std::size_t n = samples_.size();
  const std::size_t perRow = static_cast<std::size_t>(perRow_);
  const auto bearsOut = [this](std::size_t k, std::size_t j) {
    if (presentLow_[j] > presentHigh_[j]) return false;
    const double step = samples_[k].normalised - samples_[j].normalised;
    if (std::abs(step) >= SmoothStep || presentHigh_[k] - presentLow_[k] >= RoughSpan ||
        presentHigh_[j] - presentLow_[j] >= RoughSpan)
      return true;
    const double low = presentLow_[k] - presentHigh_[j], high = presentHigh_[k] - presentLow_[j];
    const double distance = step < low ? low - step : step > high ? step - high : 0.0;
    return distance < SlopeTolerance;
  };
  for (std::size_t k = 0; k < n; ++k) {
    if (present_[k] == Seen::Isolated) present_[k] = Seen::Missing;
    if (present_[k] != Seen::Shown) continue;
    const std::size_t column = k % perRow;
    const bool left = column > 0, right = column + 1 < perRow;
    const bool below = k >= perRow, above = k + perRow < n;
    const bool across =
        (!left && !right) || (left && bearsOut(k, k - 1)) || (right && bearsOut(k, k + 1));
    const bool along = (!below && !above) || (below && bearsOut(k, k - perRow)) ||
                       (above && bearsOut(k, k + perRow));
    if (!across || !along) present_[k] = Seen::Missing;
  }
  MarkIsolated();
}

// Takes the object's look at the placement, so that slow changes (turning, light) are followed:
// points that show the reference take their new values; those that do not (covered, or changed
// too fast) are dropped for good, so that what covers the object slowly never becomes part of it.
void TrackLoss::Refresh(const Placement& placement, double fractionX, double fractionY) {
  // The size that fits best, tried about the same centre within a pixel, with the reference as
  // first taken (against the last refresh a slow growth is too small to show).
  for (std::size_t k = 0; k < samples_.size(); ++k) {
    saved_[k] = samples_[k].value;
    samples_[k].value = samples_[k].first;
  }
  Normalise();
  Placement at{};
  const double present = scale_;
  double bestScale = present;
  {
    bool found = false;
    for (std::int32_t dy = -1; dy <= 1; ++dy)
      for (std::int32_t dx = -1; dx <= 1; ++dx)
        Consider(placement.x + dx, placement.bottom - dy, at, found);
    if (!found) at.cost = MissingCost;
  }
  for (const double factor : {1 / ResizeStep, ResizeStep}) {
    const double scale = present * factor;
    if (scale < MinScale || scale > MaxScale) continue;
    Resize(scale);
    Placement best{};
    bool found = false;
    for (std::int32_t dy = -1; dy <= 1; ++dy)
      for (std::int32_t dx = -1; dx <= 1; ++dx)
        Consider(placement.x + dx, placement.bottom - dy, best, found);
    if (found && best.cost < (1.0 - ResizeGain) * at.cost) {
      at = best;
      bestScale = scale;
    }
  }
  Resize(bestScale);
  resizing_ = bestScale > present ? 1 : bestScale < present ? -1 : 0;
  if (resizing_ != 0) resizedTo_ = bestScale;
  for (std::size_t k = 0; k < samples_.size(); ++k) samples_[k].value = saved_[k];
  Normalise();
  if (bestScale != present) {
    // Where the reference fits at its new size.
    bool found = false;
    for (std::int32_t dy = -1; dy <= 1; ++dy)
      for (std::int32_t dx = -1; dx <= 1; ++dx)
        Consider(placement.x + dx, placement.bottom - dy, at, found);
    if (!found) return;
  } else {
    at = placement;
  }
  // The present values are read where the object lies, between the pixels (at a new size, at the
  // whole pixel found for it): read at the whole pixel, a reference moved by up to half a pixel
  // at every refresh, and drifted off an object that moves by fractions of a pixel.
  if (bestScale != present) fractionX = fractionY = 0.0;
  for (const Sample& s : samples_)
    if (!InFrame(at.x + s.column, at.bottom - s.row)) return;
  // The neighbours the fraction reaches towards; at the frame's edge, the whole pixel.
  std::int32_t towardsX = fractionX < 0 ? -1 : 1, towardsY = fractionY < 0 ? -1 : 1;
  double shareX = std::abs(fractionX), shareY = std::abs(fractionY);
  for (const Sample& s : samples_) {
    if (!InFrame(at.x + s.column + towardsX, at.bottom - s.row)) {
      towardsX = 0;
      shareX = 0.0;
    }
    if (!InFrame(at.x + s.column, at.bottom - s.row - towardsY)) {
      towardsY = 0;
      shareY = 0.0;
    }
  }
  Present(at);
  for (std::size_t k = 0; k < samples_.size(); ++k) {
    Sample& s = samples_[k];
    if (!s.alive) continue;
    if (present_[k] == Seen::Shown) {
      const auto pixel = [&](std::int32_t dx, std::int32_t dy) {
        return static_cast<double>(
            (*plane_)[(at.bottom - s.row - dy) * FrameWidth + at.x + s.column + dx]);
      };
      s.value = static_cast<std::int32_t>(std::lround(
          (1 - shareY) * ((1 - shareX) * pixel(0, 0) + shareX * pixel(towardsX, 0)) +
          shareY * ((1 - shareX) * pixel(0, towardsY) + shareX * pixel(towardsX, towardsY))));
    } else if (present_[k] == Seen::Missing) {
      s.alive = false;
    }
  }
  Normalise();
  sinceRefresh_ = 0;
}

LossFigures TrackLoss::Judge(const FrameState& state, std::int32_t score, std::int32_t outX,
                             std::int32_t outTop, const SearchSpread& spread,
                             std::int32_t rectangleWidth, std::int32_t rectangleHeight) {
  plane_ = &state.IntensityPlane;
  LossFigures figures;
  if (!HasReference() || score >= NoMatchScore || spread.positions < 1) {
    figures.lost = true;
    figures.contrast = contrast_ < 0 ? 0.0 : contrast_;
    return figures;
  }
  // The first search is made with the reference itself: its spread is the neighbourhood's.
  const bool firstSearch = contrast_ < 0;
  if (firstSearch) {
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

  // An object that the last refresh found growing (or shrinking) is taken to go on so, at the pace
  // of one step a refresh, but never beyond one step past the size found: between refreshes the
  // reference would otherwise lag a growing object by up to two steps.
  if (resizing_ != 0) {
    const double next =
        std::clamp(scale_ * std::pow(ResizeStep, resizing_ / static_cast<double>(RefreshEvery)),
                   resizedTo_ / ResizeStep, resizedTo_ * ResizeStep);
    if (next >= MinScale && next <= MaxScale) Resize(next);
  }
  // Where the reference fits best around the window found: over half its size each way at the
  // sampling step, then to the pixel.
  const std::int32_t windowBottom = outTop + height_ - 1;
  const std::int32_t reachX = static_cast<std::int32_t>(scale_ * width_) / 2 + step_;
  const std::int32_t reachY = static_cast<std::int32_t>(scale_ * height_) / 2 + step_;
  Placement best{};
  bool found = Fit(outX, windowBottom, best);
  // The coarse grid goes through the window's own place (an object partly off the frame fits
  // only within a pixel or so of it).
  for (std::int32_t dy = -(reachY / step_) * step_; dy <= reachY; dy += step_)
    for (std::int32_t dx = -(reachX / step_) * step_; dx <= reachX; dx += step_)
      Consider(outX + dx, windowBottom - dy, best, found);
  if (step_ > 1) {
    const Placement coarse = best;
    for (std::int32_t dy = 1 - step_; dy < step_; ++dy)
      for (std::int32_t dx = 1 - step_; dx < step_; ++dx)
        if (dx != 0 || dy != 0) Consider(coarse.x + dx, coarse.bottom - dy, best, found);
  }
  if (!found) {
    figures.lost = true;
    return figures;
  }
  if (firstSearch) FindBackground(best);

  // The share of the reference's points shown there and inside the rectangle the tracking
  // delivers: its columns from outX, its rows RectangleTopOf(outTop) down.
  const std::int32_t rectangleTop = RectangleTopOf(outTop);
  const std::int32_t rectangleBottom = rectangleTop + rectangleHeight - 1;
  // Where between the pixels the reference fits best: the lowest point of a parabola through the
  // fits one pixel either way.
  const auto fraction = [this, &best](std::int32_t dx, std::int32_t dy) {
    Placement before{}, after{};
    if (!Fit(best.x - dx, best.bottom + dy, before, 2 * MissingCost) ||
        !Fit(best.x + dx, best.bottom - dy, after, 2 * MissingCost))
      return 0.0;
    const double curvature = before.cost + after.cost - 2 * best.cost;
    return curvature > 0 ? std::clamp((before.cost - after.cost) / (2 * curvature), -0.5, 0.5)
                         : 0.0;
  };
  const double fractionX = fraction(1, 0), fractionY = fraction(0, 1);
  // Each shown point counts with the part of its cell inside the rectangle, in the reference's
  // rows (upwards from the bottom row of the place it fits). The reference stands for what its
  // rectangle framed: the tracking takes a template from the rows below its rectangle
  // (TemplateTopOf), so each cell stands for the picture that many rows above the place it fits.
  const double takenBelow = TemplateTopOf(0);
  const double rectLeft = outX - best.x - fractionX, rectRight = rectLeft + rectangleWidth;
  const double rectLow = best.bottom - rectangleBottom - fractionY - takenBelow,
               rectHigh = best.bottom - rectangleTop + 1 - fractionY - takenBelow;
  double shown = 0.0, area = 0.0;
  // The refresh goes by the values alone: it drops for good the points that do not show.
  const std::size_t everywhere = Present(best);
  ConfirmSlopes();
  for (std::size_t k = 0; k < samples_.size(); ++k) {
    const Sample& s = samples_[k];
    // A point that did not show the object at the last judgement counts again only once it
    // shows at two in a row: a cover's texture matches a point by chance now and then.
    const bool before = shownBefore_[k] != 0;
    shownBefore_[k] = present_[k] == Seen::Missing ? 0 : 1;
    if (!s.object) continue;
    area += (s.right - s.left) * (s.high - s.low);
    if (present_[k] == Seen::Missing || !before) continue;
    shown += std::max(0.0, std::min(s.right, rectRight) - std::max(s.left, rectLeft)) *
             std::max(0.0, std::min(s.high, rectHigh) - std::max(s.low, rectLow));
  }
  figures.offsetX = best.x - outX;
  figures.offsetY = best.bottom - windowBottom;
  figures.fitCost = best.cost;
  figures.share = shown / area;
  figures.lost = 1.0 - figures.share >= threshold_;
  if (++sinceRefresh_ >= RefreshEvery &&
      static_cast<double>(everywhere) >= RefreshShare * static_cast<double>(samples_.size()))
    Refresh(best, fractionX, fractionY);
  return figures;
}

}  // namespace vantrel
