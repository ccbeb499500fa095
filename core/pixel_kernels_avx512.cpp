// Chooses the AVX-512 kernels that this processor can run (see pixel_kernels_avx512.h).
#include "core/pixel_kernels_avx512.h"

#if VANTREL_AVX512_BUILD

namespace vantrel::kernels {

// Builds the table once, on the first call, by overlaying AVX-512 entries on a copy of the AVX2
// table; later calls return the same pointer, or the same null.
const KernelTable* Avx512Kernels() {
  static const KernelTable* const avx512 = []() -> const KernelTable* {
    // Fills in the CPU feature data first, in case this runs during static initialisation, before
    // the runtime has done so.
    __builtin_cpu_init();
    const KernelTable* avx2 = Avx2Kernels();
    if (!avx2 || !__builtin_cpu_supports("popcnt") || !__builtin_cpu_supports("avx512f") ||
        !__builtin_cpu_supports("avx512bw") || !__builtin_cpu_supports("avx512vl") ||
        !__builtin_cpu_supports("avx512dq")) {
      return nullptr;
    }
    // Static, so the returned pointer outlives the lambda; entries not replaced below stay AVX2.
    static KernelTable kernels = *avx2;
    kernels.Name = "avx512";
    if (__builtin_cpu_supports("avx512vbmi")) {
      kernels.IntensityRange = avx512::IntensityRange;
      kernels.Grey = avx512::Grey;
      kernels.CountDistances = avx512::CountDistances;
    }
    if (__builtin_cpu_supports("avx512vnni")) kernels.ForegroundPass = avx512::ForegroundPass;
    kernels.Stretch = avx512::Stretch;
    kernels.TemplateScores = avx512::TemplateScores;
    return &kernels;
  }();
  return avx512;
}

}  // namespace vantrel::kernels

#else  // not x86-64 with GCC or Clang

namespace vantrel::kernels {
// Null also means "not supported" in the other build.
const KernelTable* Avx512Kernels() { return nullptr; }
}  // namespace vantrel::kernels

#endif
