#!/usr/bin/env bash
# Installs what is needed, builds both frame geometries and runs every test.
# Usage: scripts/test.sh [default|asan|tsan [PROGRAM...]]
# With test programs named (e.g. vantrel_core_tests_720x780), only they are built and only
# their tests run.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
shift || true
programs=("$@")

scripts/install-deps.sh --tests

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$PWD/tests/sanitizers/tsan.supp}

cmake --preset "$preset"
if [ ${#programs[@]} -eq 0 ]; then
  cmake --build --preset "$preset"
  # Two at a time: the machines have two cores, and most tests wait on threads or processes.
  ctest --preset "$preset" --timeout 300 -j2
else
  cmake --build --preset "$preset" --target "${programs[@]}"
  labels=$(IFS='|'; echo "${programs[*]}")
  ctest --preset "$preset" --timeout 300 -j2 -L "^($labels)\$" --no-tests=error
fi
