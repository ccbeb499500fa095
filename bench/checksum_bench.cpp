// The cost of a frame's checksum (app/common/frame_checksum.h), which the session recording
// takes of every frame on the capture thread and the replay of every frame it checks: for
// 320 x 240 and 720 x 780 frames, against copying the same bytes once.
//
//   vantrel_checksum_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/common/frame_checksum.h"

namespace {

std::vector<std::uint8_t> Frame(std::int64_t width, std::int64_t height) {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width * height * 3));
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  return frame;
}

void BM_FrameChecksum(benchmark::State& state) {
  const std::vector<std::uint8_t> frame = Frame(state.range(0), state.range(1));
  for (auto _ : state)
    benchmark::DoNotOptimize(vantrel::FrameChecksum(frame.data(), frame.size(),
                                                    static_cast<std::size_t>(state.range(0)) * 3));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_FrameChecksum)->Args({320, 240})->Args({720, 780})->Unit(benchmark::kMicrosecond);

void BM_FrameCopy(benchmark::State& state) {
  const std::vector<std::uint8_t> frame = Frame(state.range(0), state.range(1));
  std::vector<std::uint8_t> copy(frame.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), frame.data(), frame.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_FrameCopy)->Args({320, 240})->Args({720, 780})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
