// A whole tracking worker pass: from the wake-up by a pushed frame to the delivery of the
// finished picture. The delivery runs at once on the worker's own thread, so the figure is the
// worker's work plus the thread hand-over, without any window's drawing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/frame_core.h"
#include "core/intensity_pipeline.h"
#include "core/template_search.h"
#include "core/tracking_worker.h"

namespace vantrel {
namespace {

std::vector<std::uint8_t> TexturedFrame(std::int32_t shift) {
  std::vector<std::uint8_t> frame(FrameBytes);
  for (std::int32_t i = 0; i < FramePixels; ++i) {
    const std::int32_t x = i % FrameWidth + shift;
    const std::int32_t y = i / FrameWidth;
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    frame[3 * i] = static_cast<std::uint8_t>(h);
    frame[3 * i + 1] = static_cast<std::uint8_t>(h >> 8);
    frame[3 * i + 2] = static_cast<std::uint8_t>(h >> 16);
  }
  return frame;
}

void BM_WorkerPass(benchmark::State& state) {
  const auto size = static_cast<std::int32_t>(state.range(0));
  FrameCore core;
  // Two frames that differ by a small shift, so that the rectangle moves to and fro.
  const std::vector<std::uint8_t> frames[2] = {TexturedFrame(0), TexturedFrame(3)};
  const std::int32_t left = FrameWidth / 2 - size / 2;
  const std::int32_t top = FrameHeight / 2 - size / 2;
  {
    FrameCore::Hold frame(core);
    StoreFrame(*frame, frames[0].data());
    PrepareFrame(*frame);
    ExtractTemplate(*frame, left, top + 1, size, size);
  }

  std::int64_t deliveries = 0;
  TrackingWorker worker(core, left, top, left + size - 1, top + size - 1,
                        [](std::function<void()> task) { task(); });
  worker.SetFrameReadyHandler([&](TrackingWorker&, const FrameBitmap&, std::int32_t, std::int32_t,
                                  std::int32_t, std::int32_t, std::int32_t,
                                  bool) { ++deliveries; });

  std::int64_t pushed = 0;
  for (auto _ : state) {
    if (worker.PushFrame(frames[pushed % 2].data())) ++pushed;
    worker.WaitUntilIdle();  // the pass and its delivery are done
  }
  if (deliveries != pushed) state.SkipWithError("a pushed frame was not delivered");
  state.SetLabel(std::to_string(size) + "x" + std::to_string(size));
}

// Rectangle sides 60 and 100.
BENCHMARK(BM_WorkerPass)
    ->Name("WorkerPass")
    ->Arg(60)
    ->Arg(100)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantrel
