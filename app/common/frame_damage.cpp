/*
 * Keeps count of damaged frames, with the index of the first and the kinds of evidence seen, and
 * words this for the user. Damaged feeds the state; the messages read it and stay empty while the
 * count is 0. SourceFramesMessage joins the result with the report on missing frames.
 */
#include "app/common/frame_damage.h"

namespace vantrel {

bool FrameDamage::Damaged(std::int64_t index, bool decoderSaid, bool checksumDiffers) {
  if (!decoderSaid && !checksumDiffers) return false;
  byDecoder_ = byDecoder_ || decoderSaid;
  byChecksum_ = byChecksum_ || checksumDiffers;
  ++count_;
  // Frame 0 is a real index, so a negative value marks "none yet"; the indices passed in must not
  // be negative.
  if (first_ >= 0) return false;
  first_ = index;
  return true;
}

std::string FrameDamage::Witnesses() const {
  if (byDecoder_ && byChecksum_) return "by the decoder's word and the recording's checksums";
  if (byDecoder_) return "by the decoder's word";
  // Here the checksum is the only evidence: the messages ask for this text only once a frame has
  // been counted, and counting sets at least one of the flags.
  return "by the recording's checksums";
}

std::string FrameDamage::Message() const {
  if (count_ == 0) return {};
  return std::to_string(count_) + (count_ == 1 ? " frame" : " frames") +
         " of the source came damaged, the first is frame " + std::to_string(first_) + " (" +
         Witnesses() + "): the decoder gave " + (count_ == 1 ? "it" : "them") +
         " filled in or wrong, so " + (count_ == 1 ? "its row" : "their rows") + " may be wrong";
}

std::string FrameDamage::FirstMessage() const {
  if (count_ == 0) return {};
  return "Frame " + std::to_string(first_) + " of the source came damaged (" + Witnesses() +
         "): the decoder gave it filled in or wrong, so what is shown and tracked from there on "
         "may be wrong";
}

std::string SourceFramesMessage(const StreamGaps& gaps, const FrameDamage& damage) {
  const std::string missing = gaps.Message();
  const std::string damaged = damage.Message();
  if (missing.empty()) return damaged;
  if (damaged.empty()) return missing;
  return missing + "; besides, " + damaged;
}

}  // namespace vantrel
