// The session recorder alone, at a live source's pace: frames of the built-in test scene are
// offered every 1/30 s for a while, and the recorder's cost is printed: CPU seconds of the
// whole process (the encoder's threads included), the file's size, the frames left out.
//
//   vantrel_record_bench WIDTHxHEIGHT SECONDS FILE ['ENCODER DESCRIPTION']
//
// The description is a gst-launch chain from raw video to what Matroska takes (the program's
// own choice when omitted), e.g. 'capsfilter caps=video/x-raw,format=BGRx ! avenc_ffv1 threads=2
// slices=4'.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/geometry.h"
#include "cpu_seconds.h"
#include "platform/frame_recorder.h"
#include "platform/test_scene.h"

int main(int argc, char** argv) {
  using namespace vantrel;
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s WIDTHxHEIGHT SECONDS FILE ['ENCODER']\n", argv[0]);
    return 2;
  }
  const std::string size = argv[1];
  Geometry geometry;
  if (size == "320x240") {
    geometry = {320, 240, 30, 50};
  } else if (size == "720x780") {
    geometry = {720, 780, 68, 112};
  } else {
    std::fprintf(stderr, "the size is 320x240 or 720x780\n");
    return 2;
  }
  const int seconds = std::atoi(argv[2]);
  const std::string path = argv[3];

  // A second of the scene, made beforehand: making frames is not the recorder's cost.
  const TestScene scene(geometry);
  std::vector<std::vector<std::uint8_t>> frames(TestSceneFramesPerSecond);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    frames[i].resize(geometry.FrameBytes());
    scene.RenderPicture(static_cast<std::int64_t>(i) * 12, frames[i].data());
  }

  FrameRecorder recorder(geometry);
  if (argc > 4) recorder.SetEncoder(argv[4]);
  if (const MaybeFailure failure = recorder.Start(path)) {
    std::fprintf(stderr, "%s\n", failure->Text().c_str());
    return 1;
  }
  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t count = std::int64_t{seconds} * TestSceneFramesPerSecond;
  for (std::int64_t i = 0; i < count; ++i) {
    const auto due = start + std::chrono::nanoseconds(i * 1000000000 / TestSceneFramesPerSecond);
    std::this_thread::sleep_until(due);
    const std::vector<std::uint8_t>& frame = frames[static_cast<std::size_t>(i) % frames.size()];
    recorder.Offer(frame.data(), frame.size(), i * 1000000000 / TestSceneFramesPerSecond);
  }
  const MaybeFailure unfinished = recorder.Finish();
  const double cpu = CpuSeconds() - cpuBefore;
  const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  const double minutes = seconds / 60.0;
  std::printf(
      "%s %d s: CPU %.1f s per minute, %.0f MB per minute, %llu of %lld frames left out, at most "
      "%zu waiting (room for %zu)%s\n",
      size.c_str(), seconds, cpu / minutes, megabytes / minutes,
      static_cast<unsigned long long>(recorder.NotRecorded()), static_cast<long long>(count),
      recorder.MostWaiting(), recorder.Capacity(),
      unfinished ? (", " + unfinished->Text()).c_str() : "");
  return unfinished ? 1 : 0;
}
