#include "core/latency_probe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vantrel::latency_probe {

namespace {

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Opened once, on first use; never closed: lines are written whole as they come, so a process
// that ends at any moment leaves a readable trace.
std::FILE* Trace() {
  static std::FILE* const trace = [] {
    const char* path = std::getenv("VANTREL_LATENCY_TRACE");
    return path != nullptr && *path != '\0' ? std::fopen(path, "a") : nullptr;
  }();
  return trace;
}

thread_local std::int64_t arrivalOnThisThread = 0;

}  // namespace

bool On() {
  static const bool on = Trace() != nullptr;
  return on;
}

void FrameArrived() {
  if (On()) arrivalOnThisThread = NowNs();
}

std::int64_t ArrivalOnThisThread() { return On() ? arrivalOnThisThread : 0; }

void PictureShown(std::int64_t arrivalNs) {
  if (!On() || arrivalNs == 0) return;
  // Painted pictures come from the main thread only: one writer.
  std::fprintf(Trace(), "%lld\n", static_cast<long long>((NowNs() - arrivalNs) / 1000));
  std::fflush(Trace());
}

}  // namespace vantrel::latency_probe
