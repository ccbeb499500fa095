// Helpers for tests that run real video captures: a temporary folder and a recorder of what
// a graph hands to its handlers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ports/video_capture.h"

namespace vantrel::testing {

// The folder that GST_DEBUG_DUMP_DOT_DIR names for this test program.
const std::filesystem::path& DotDirectory();

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Records frames, errors and ends of stream; stops the graph and removes its handlers when it
// goes out of scope, so that none outlives it. Waits give up after a generous time so a fault
// cannot hang.
class CaptureRecorder {
 public:
  // Keeps the bytes of the first `keptFrames` frames; counts and times of all.
  explicit CaptureRecorder(VideoCapture& graph, std::size_t keptFrames = 16);
  ~CaptureRecorder();
  CaptureRecorder(const CaptureRecorder&) = delete;
  CaptureRecorder& operator=(const CaptureRecorder&) = delete;

  // Makes every delivery take this long, as a slow consumer would.
  void SetHandlingDelay(std::chrono::milliseconds delay);

  bool WaitForFrames(std::size_t count);
  // Until an error or the end of the stream has been reported.
  bool WaitForEnd();

  std::vector<std::vector<std::uint8_t>> Frames() const;
  std::vector<std::int64_t> Timestamps() const;
  std::vector<std::string> Errors() const;
  int EndsOfStream() const;
  // Frames whose length was not FrameBytes.
  int WrongLengths() const;

 private:
  VideoCapture& capture_;
  const std::size_t keptFrames_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::milliseconds delay_{0};
  std::vector<std::vector<std::uint8_t>> frames_;
  std::vector<std::int64_t> timestamps_;
  std::vector<std::string> errors_;
  int endsOfStream_ = 0;
  int wrongLengths_ = 0;
};

// Runs a graph opened on media of the build's size to its end, with `recorder` on it from before
// the start: the graph offers one format, of that size, and takes that size once running; the
// stream ends once, without an error.
void RunToTheEndAtTheBuildSize(VideoCapture& graph, CaptureRecorder& recorder);

// How long a test waits for the pipeline before it calls the run hung.
inline constexpr std::chrono::seconds HangGuard{120};

// Polls `condition` until it holds; false when it never did within HangGuard.
bool WaitUntil(const std::function<bool()>& condition);

}  // namespace vantrel::testing
