// Whether a tracked patch is still the object that was selected.
//
// The tracking re-takes its template on every pass at whole pixels, so its own score tells
// only how much the picture changed since the last frame, and its rectangle may drift off an
// object that moves by fractions of a pixel. The judge keeps the first template of the run
// (the selection or the acquisition) as the reference, sampled on at most 20 x 20 points (each
// standing for the cell of the reference round it), and on every pass looks for it within half
// its size of the window found (on a grid through the window's own place), each place's values
// brought to the reference's mean and spread; the best whole-pixel place is then placed to a
// fraction of a pixel. There a point is shown when its value lies within half a mean absolute
// deviation of the values half a pixel around it, or when it alone is not among grid neighbours
// that all are (noise, not a cover). Where the reference is smooth, a point shows only when the
// difference to a grid neighbour along each axis is found again too (a cover of another grain
// matches single values by chance, seldom their slope). A point that was not shown at the last
// judgement counts only once it is shown at two in a row (a cover's texture matches a point by
// chance now and then). At the first judgement the points that show the background round the
// object (outside the ellipse the reference's box holds, joined to its edge through points that
// look like the frame just beyond it, as the corners of the box round a ball) are set apart: the
// object is the rest. The tracking takes its templates from the rows one below its rectangle
// (TemplateTopOf), so each cell stands for the picture one row above the place it fits. The points
// are laid out from the reference's bottom-left corner, their rows counted upwards.
//
//   share = area of the counted object points' cells inside the delivered rectangle
//           / the area of the object points' cells
//   lost  = 1 - share >= threshold, or no position matched, or the patch does not stand out
//           from its neighbourhood (the first search's mean score is 0: a uniform area)
//
// Every five passes, when at least 80 % of the points are shown, the shown points take the
// object's present values, read between the pixels where it lies (so a slow turn or change of
// light is followed, and the reference does not drift), and the points not shown are dropped for
// good (so that what covers the object slowly never becomes part of it); the reference is then
// also tried a little larger and smaller against its first look, and takes the size that fits
// clearly better (so that a slow growth is measured). A size so taken goes on changing the same
// way until the next refresh, by at most one more step (a growing object is not measured a size
// behind).
#pragma once

#include <cstdint>
#include <vector>

#include "core/frame_state.h"
#include "core/loss_threshold.h"
#include "core/template_search.h"

namespace vantrel {

// The figures behind one judgement, for whoever wants to see them.
struct LossFigures {
  double contrast = 0.0;  // per pixel, the reference against its first neighbourhood
  // Where the reference fits best, against the window found: columns right, rows down.
  std::int32_t offsetX = 0, offsetY = 0;
  double fitCost = 0.0;  // the mean difference per sampled point there (0 fits perfectly)
  double share = 0.0;    // of the reference's sampled points shown there, inside the rectangle
  bool lost = false;
};

class TrackLoss {
 public:
  explicit TrackLoss(double threshold = DefaultLossThreshold) : threshold_(threshold) {}

  void SetThreshold(double threshold) { threshold_ = threshold; }
  double Threshold() const { return threshold_; }

  bool HasReference() const { return !samples_.empty(); }
  // Keeps the state's current template as the reference.
  void TakeReference(const FrameState& state);

  // After a search with the state's current template over its IntensityPlane:
  // `score`, `outX`, `outTop` and `spread` are what FindTemplate gave; the rectangle is as wide
  // and high as given (the reference's size when not), its left column outX and its top row
  // RectangleTopOf(outTop).
  LossFigures Judge(const FrameState& state, std::int32_t score, std::int32_t outX,
                    std::int32_t outTop, const SearchSpread& spread,
                    std::int32_t rectangleWidth = 0, std::int32_t rectangleHeight = 0);

 private:
  struct Sample {
    std::int32_t baseRow, baseColumn;  // in the reference as taken, rows up from its bottom row
    // The part of the reference as taken that the point stands for: columns [left, right), rows
    // [low, high), pixel edges from the reference's bottom row (upwards) and left column.
    double baseLeft, baseRight, baseLow, baseHigh;
    std::int32_t value;
    std::int32_t first = value;        // as taken
    std::int32_t row = 0, column = 0;  // the same at the reference's present size
    double left = 0, right = 0, low = 0, high = 0;
    double normalised = 0.0;  // mean 0, mean absolute deviation 1 over the live points
    bool alive = true;        // false once the point stopped showing the object
    bool object = true;       // false where it shows the background round the object
  };
  static constexpr double MissingCost = 2.0;  // what an unrelated or missing point costs
  struct Placement {
    std::int32_t x, bottom;  // left column and bottom picture row of the reference
    double cost;             // mean difference per live point
    double mean, spread;     // of the window's values there
  };
  void Normalise();
  // These look at plane_.
  bool Fit(std::int32_t x, std::int32_t bottom, Placement& placement, double bound = MissingCost);
  void Consider(std::int32_t x, std::int32_t bottom, Placement& best, bool& found);
  bool Shows(std::size_t k, const Placement& at);
  std::size_t Present(const Placement& at);
  void MarkIsolated();
  void ConfirmSlopes();
  // `fractionX` and `fractionY`: where between the pixels the object lies, from `at`.
  void Refresh(const Placement& at, double fractionX, double fractionY);
  void Resize(double scale);
  void FindBackground(const Placement& at);

  double threshold_;
  // The intensity plane being judged, for the length of one Judge.
  const FramePlane* plane_ = nullptr;
  std::int32_t width_ = 0;  // of the reference
  std::int32_t height_ = 0;
  double contrast_ = -1.0;  // below zero until the first search has been seen
  std::int32_t step_ = 1;   // between sampled points
  double scale_ = 1.0;      // the object's size against the reference as taken
  std::vector<Sample> samples_;
  double spread_ = 0.0;               // the live points' mean absolute deviation
  std::vector<std::int32_t> window_;  // a placement's values at the points; -1 where none
  std::int32_t perRow_ = 1;           // sampled points in a row
  // Whether each point shows the reference at the placement last looked at.
  enum class Seen : std::uint8_t { Shown, Isolated, Missing };
  std::vector<Seen> present_;
  // The range of each point's present values half a pixel round it (normalised), as Shows saw
  // it; low > high where it has none (off the frame, or dropped).
  std::vector<double> presentLow_, presentHigh_;
  std::vector<std::uint8_t> shownBefore_;  // 1 where the point showed at the last judgement
  std::vector<std::int32_t> saved_;        // the points' values while the size is tried
  std::int32_t sinceRefresh_ = 0;          // judgements since the reference was last refreshed
  // The way the last refresh resized the reference (1 larger, -1 smaller, 0 kept), and the size it
  // chose: until the next refresh the reference goes on that way, at most one step beyond it.
  std::int32_t resizing_ = 0;
  double resizedTo_ = 1.0;
};

}  // namespace vantrel
