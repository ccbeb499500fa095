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
  double change = 0.0;    // per pixel, against the reference
  double contrast = 0.0;  // per pixel, the reference against its first neighbourhood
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
  // `score`, `outX`, `outRow` and `spread` are what FindTemplate gave.
  LossFigures Judge(std::int32_t score, std::int32_t outX, std::int32_t outRow,
                    const SearchSpread& spread) REQUIRES(FrameMutex);

 private:
  double threshold_;
  std::vector<std::int16_t> reference_;  // row by row, lowest plane row first
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  double contrast_ = -1.0;  // below zero until the first search has been seen
};

}  // namespace vantrel
