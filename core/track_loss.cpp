#include "core/track_loss.h"

#include <cstdlib>

#include "core/frame_geometry.h"
#include "core/processing_state.h"

namespace vantrel {

void TrackLoss::TakeReference() {
  if (TemplateWidth < 1 || TemplateHeight < 1) return;
  width_ = TemplateWidth;
  height_ = TemplateHeight;
  reference_.resize(static_cast<std::size_t>(width_) * height_);
  for (std::int32_t i = 0; i < height_; ++i)
    for (std::int32_t j = 0; j < width_; ++j)
      reference_[static_cast<std::size_t>(i) * width_ + j] = TemplatePlane[i * FrameWidth + j];
  contrast_ = -1.0;
}

LossFigures TrackLoss::Judge(std::int32_t score, std::int32_t outX, std::int32_t outRow,
                             const SearchSpread& spread) {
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
  // The window found, at the reference's size, from the top edge the search reports (an
  // acquisition's template is one pixel narrower and lower than the rectangle's later ones);
  // rows and columns outside the plane are left out.
  const std::int32_t lowestRow = outRow - height_ + 1;
  const std::int32_t firstRow = Max(0, -lowestRow);
  const std::int32_t width = Min(width_, FrameWidth - outX);
  const std::int32_t height = Min(height_, FrameHeight - lowestRow);
  std::int64_t sum = 0;
  for (std::int32_t i = firstRow; i < height; ++i) {
    const std::int16_t* reference = &reference_[static_cast<std::size_t>(i) * width_];
    const std::int16_t* window = &IntensityPlane[(lowestRow + i) * FrameWidth + outX];
    for (std::int32_t j = 0; j < width; ++j) sum += std::abs(reference[j] - window[j]);
  }
  figures.contrast = contrast_;
  const std::int32_t pixels = Max(0, width) * Max(0, height - firstRow);
  figures.change = pixels > 0 ? static_cast<double>(sum) / pixels : 0.0;
  figures.lost = figures.change >= threshold_ * contrast_;
  return figures;
}

}  // namespace vantrel
