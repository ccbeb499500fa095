/*
 * Helpers for capture tests: a temporary folder removed with its object, a polling wait, a
 * recorder for what a capture delivers, and a full run with checks. CaptureRecorder installs its
 * handlers on construction, so it has to exist before the capture runs. The handlers store results
 * under one mutex and then signal changed_; the test waits on that signal and reads copies taken
 * under the same mutex. Waits end after HangGuard, so a stalled capture fails a test instead of
 * blocking it.
 */
#include "platform/capture_test_support.h"

#include <stdlib.h>

#include <thread>

#include "core/frame_geometry.h"

namespace vantrel::testing {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name only after
  // this call.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The overload with an error code reports a failed removal instead of throwing, which in a
  // destructor would end the program.
  std::filesystem::remove_all(path_, ignored);
}

// Tests the condition before the deadline, so one that already holds succeeds at once. For
// conditions without a signal to wait on; it looks again about every 5 ms.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + HangGuard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

CaptureRecorder::CaptureRecorder(VideoCapture& graph, std::size_t keptFrames)
    : capture_(graph), keptFrames_(keptFrames) {
  capture_.SetFrameHandler([this](const std::uint8_t* data, std::size_t length, std::int64_t time) {
    std::chrono::milliseconds delay;
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock so that the sleep below can run without it; otherwise a slow handler
      // would also block the waits and getters.
      delay = delay_;
      if (length != static_cast<std::size_t>(FrameBytes)) ++wrongLengths_;
      // Only the first keptFrames_ pictures are stored, but each frame adds a timestamp. That is
      // why WaitForFrames counts timestamps.
      if (frames_.size() < keptFrames_) frames_.emplace_back(data, data + length);
      timestamps_.push_back(time);
    }
    changed_.notify_all();
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
  });
  capture_.SetErrorHandler([this](const Failure& failure) {
    {
      std::lock_guard lock(mutex_);
      errors_.push_back(failure.Text());
    }
    changed_.notify_all();
  });
  capture_.SetEndOfStreamHandler([this] {
    {
      std::lock_guard lock(mutex_);
      ++endsOfStream_;
    }
    changed_.notify_all();
  });
}

// The handlers hold this recorder's address, so the capture is stopped first and the handlers are
// then replaced by empty ones before the members go away.
CaptureRecorder::~CaptureRecorder() {
  capture_.Stop();
  capture_.SetFrameHandler({});
  capture_.SetErrorHandler({});
  capture_.SetEndOfStreamHandler({});
}

void CaptureRecorder::SetHandlingDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

bool CaptureRecorder::WaitForFrames(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, HangGuard, [&] { return timestamps_.size() >= count; });
}

// An error ends the wait too, so true doesn't mean that the stream ran to its end; callers check
// Errors() and EndsOfStream().
bool CaptureRecorder::WaitForEnd() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, HangGuard, [&] { return !errors_.empty() || endsOfStream_ > 0; });
}

std::vector<std::vector<std::uint8_t>> CaptureRecorder::Frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::vector<std::int64_t> CaptureRecorder::Timestamps() const {
  std::lock_guard lock(mutex_);
  return timestamps_;
}

std::vector<std::string> CaptureRecorder::Errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

int CaptureRecorder::EndsOfStream() const {
  std::lock_guard lock(mutex_);
  return endsOfStream_;
}

int CaptureRecorder::WrongLengths() const {
  std::lock_guard lock(mutex_);
  return wrongLengths_;
}

// The recorder must already be attached to this same graph. A failed ASSERT leaves only this
// function, and the calling test goes on unless it checks for fatal failures.
void RunToTheEndAtTheBuildSize(VideoCapture& graph, CaptureRecorder& recorder) {
  const VideoFormatList types = graph.OfferedFormats();
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].width, FrameWidth);
  EXPECT_EQ(types[0].height, FrameHeight);
  ASSERT_EQ(graph.Run(), std::nullopt);
  const auto [width, height] = graph.ConnectedSize();
  EXPECT_EQ(width, FrameWidth);
  EXPECT_EQ(height, FrameHeight);
  ASSERT_TRUE(recorder.WaitForEnd());
  EXPECT_EQ(recorder.EndsOfStream(), 1);
  EXPECT_TRUE(recorder.Errors().empty());
}

}  // namespace vantrel::testing
