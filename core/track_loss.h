// Whether a tracked patch is still the one that was selected.
//
// The tracking re-takes its template on every pass, so its own score tells only how much the
// picture changed since the last frame. The judge keeps the first template of the run (the
// selection or the acquisition) as the reference and measures, on the first pass, how much the
// reference differs on average from the windows around it: how well the patch stands out from
// its neighbourhood. On every pass the window found is compared with the reference; the track
// is lost when that difference, per pixel, reaches `threshold` times the neighbourhood's:
//
//   change   = SAD(reference, window found) / pixels compared
//   contrast = mean SAD(reference, window) over the first search's positions / template pixels
//   lost     = no position matched, or change >= threshold x contrast
//
// A patch that does not stand out at all (contrast 0, a uniform area) is lost from the start.
#pragma once

#include <cstdint>
#include <vector>

#include "core/loss_threshold.h"
#include "core/processing_state.h"
#include "core/template_search.h"
#include "core/thread_annotations.h"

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

  bool HasReference() const { return !reference_.empty(); }
  // Keeps the current template as the reference. The caller holds FrameMutex.
  void TakeReference() REQUIRES(FrameMutex);

  // After a search with the current template over IntensityPlane (the caller holds FrameMutex):
  // `score`, `outX`, `outRow` and `spread` are what FindTemplate gave; the rectangle is as wide
  // and high as given (the reference's size when not), its left column outX and its top picture
  // row FrameHeight - 2 - outRow.
  LossFigures Judge(std::int32_t score, std::int32_t outX, std::int32_t outRow,
                    const SearchSpread& spread, std::int32_t rectangleWidth = 0,
                    std::int32_t rectangleHeight = 0) REQUIRES(FrameMutex);

 private:
  struct Sample {
    std::int32_t row, column;  // in the reference, lowest row first
    std::int32_t value;
    double normalised = 0.0;  // mean 0, mean absolute deviation 1
  };
  struct Placement {
    std::int32_t x, row;  // left column and lowest plane row of the reference
    double cost;          // mean difference per sampled point
    double mean, spread;  // of the window's values there
  };
  bool Fit(std::int32_t x, std::int32_t row, Placement& placement) REQUIRES(FrameMutex);

  double threshold_;
  std::vector<std::int16_t> reference_;  // row by row, lowest plane row first
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  double contrast_ = -1.0;  // below zero until the first search has been seen
  std::int32_t step_ = 1;   // between sampled points
  std::vector<Sample> samples_;
  double spread_ = 0.0;               // the reference's mean absolute deviation
  std::vector<std::int32_t> window_;  // the window's values at the samples; -1 off the frame
};

}  // namespace vantrel
