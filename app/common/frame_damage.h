// Frames that came damaged although the decoder delivered them: it reported damage and filled
// in what it could not read (from the picture before, mostly), or a recording's checksum of the
// frame differs from the frame the replay got. Their rows may be wrong, and the user must know.
#pragma once

#include <cstdint>
#include <string>

#include "app/common/stream_gaps.h"

namespace vantrel {

class FrameDamage {
 public:
  // Frame `index` (among the frames that came) is damaged, by the decoder's word or by the
  // recording's checksum of it (at least one). True for the first, the only time.
  bool Damaged(std::int64_t index, bool decoderSaid, bool checksumDiffers);

  std::int64_t Count() const { return count_; }
  // The index of the first damaged frame; -1 while none is.
  std::int64_t First() const { return first_; }
  // One line for the user (no program name, no newline); empty while nothing is damaged.
  std::string Message() const;
  // At the first damaged frame, for a window that tells it at once: one sentence.
  std::string FirstMessage() const;

 private:
  std::string Witnesses() const;

  std::int64_t count_ = 0;
  std::int64_t first_ = -1;
  bool byDecoder_ = false;
  bool byChecksum_ = false;
};

// What the source lacks and what came damaged, in one line for the user (no program name, no
// newline): either message alone as it is, both joined; empty when neither has anything.
std::string SourceFramesMessage(const StreamGaps& gaps, const FrameDamage& damage);

}  // namespace vantrel
