/*
 * Builds the text of a progress line and rewrites it in place with carriage returns. FrameDone
 * limits how often the line changes, Write pads over a longer earlier line, and Finish blanks the
 * width Write left in shown_. CountSequenceImages finds how many files a numbered sequence has by
 * probing for them.
 */
#include "app/replay/replay_progress.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <ostream>

#include "platform/sequence_pattern.h"

namespace vantrel {

namespace {

constexpr auto RewriteInterval = std::chrono::milliseconds(200);

std::string Fixed1(double value) {
  char text[48];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
  return std::string(text, result.ptr);
}

}  // namespace

std::string ProgressText(std::int64_t done, std::optional<std::int64_t> total, double seconds) {
  std::string text = std::to_string(done);
  if (total) text += "/" + std::to_string(*total);
  text += " frames";
  // Zero frames would make the rate zero, and the division below needs it positive.
  if (seconds <= 0.0 || done <= 0) return text;
  const double rate = static_cast<double>(done) / seconds;
  text += "  " + Fixed1(rate) + " frames/s";
  if (total && *total >= done) {
    // Rounded up: 130 of 300 frames in 2 s is 65 frames/s, and 170 / 65 = 2.6 shows as 3.
    const auto left =
        static_cast<std::int64_t>(std::ceil(static_cast<double>(*total - done) / rate));
    text += "  " + std::to_string(left) + " s left";
  }
  return text;
}

// start_ is declared after now_, so the clock is in place when it is called here.
ReplayProgress::ReplayProgress(std::ostream& out, std::optional<std::int64_t> total,
                               std::function<Clock::time_point()> now)
    : out_(out), total_(total), now_(std::move(now)), start_(now_()) {}

void ReplayProgress::FrameDone(std::int64_t done) {
  const Clock::time_point now = now_();
  const bool atEnd = total_ && done >= *total_;
  // The first call finds lastWrite_ empty and writes at once; reaching the total skips the wait,
  // so the final count is shown.
  if (lastWrite_ && now - *lastWrite_ < RewriteInterval && !atEnd) return;
  lastWrite_ = now;
  Write(ProgressText(done, total_, std::chrono::duration<double>(now - start_).count()));
}

void ReplayProgress::Finish() {
  if (shown_ == 0) return;
  out_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
  shown_ = 0;
}

void ReplayProgress::Write(const std::string& text) {
  // Spaces cover what is left of a longer line before.
  const std::size_t padding = shown_ > text.size() ? shown_ - text.size() : 0;
  out_ << '\r' << text << std::string(padding, ' ') << std::flush;
  // Counts the spaces too: 37 characters over 40 add 3 and leave 40 to clear.
  shown_ = text.size() + padding;
}

std::optional<std::int64_t> CountSequenceImages(const std::string& pattern) {
  const auto parsed = ParseSequencePattern(pattern);
  if (!parsed) return std::nullopt;
  std::int64_t count = 0;
  std::error_code error;
  while (std::filesystem::exists(SequenceFileName(*parsed, count), error)) ++count;
  return count;
}

}  // namespace vantrel
