// The session's settings for the video window's tracking, handed to it once when it is made.
#pragma once

#include "core/loss_threshold.h"

namespace vantrel {

struct TrackingSettings {
  // When a track counts as lost (see core/track_loss.h); every tracking worker judges by it.
  double lossThreshold = DefaultLossThreshold;
};

}  // namespace vantrel
