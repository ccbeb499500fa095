// The processor time that the benchmark programs report: user and system time of the whole
// process, every thread included (the encoder's too).
#pragma once

#include <sys/resource.h>

namespace vantrel {

inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace vantrel
