#include "app/windows/stream_gap_report.h"

#include <cctype>
#include <string>

namespace vantrel {

bool StreamGapReport::FrameArriving(std::int64_t timestampNs) {
  // The rate is known once the first frame's format is.
  if (!gaps_) gaps_.emplace(capture_.Timing());
  if (gaps_->FrameAt(frames_++, timestampNs)) {
    if (ErrorReport* errors = errors_.load()) {
      std::string message = gaps_->Message();
      message[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[0])));
      errors->ReportError(message);
    }
  }
  return true;
}

}  // namespace vantrel
