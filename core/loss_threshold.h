// The default of the track-loss rule's threshold (see core/track_loss.h), apart so that the
// command line can name it without the frame core.
#pragma once

namespace vantrel {

inline constexpr double DefaultLossThreshold = 0.5;

}  // namespace vantrel
