#!/usr/bin/env bash
# Installs what is needed, builds both programs and starts vantrel-320x240: on the camera, or
# on the built-in test scene when there is no camera. Without a display it runs the headless
# replay instead (of the test scene, or of what the arguments say) and tells where the track
# went.
# Usage: scripts/run.sh [program arguments]   (arguments replace the automatic choice of source)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# The programs only: the tests and benchmarks are built by scripts/test.sh (preset default).
cmake --preset run >/dev/null
cmake --build --preset run --target vantrel-320x240 vantrel-720x780
program=build/run/app/vantrel-320x240
echo "run: built build/run/app/vantrel-320x240 and build/run/app/vantrel-720x780."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display (DISPLAY and WAYLAND_DISPLAY are empty), so no windows can open."
  if [ $# -gt 0 ]; then
    # The arguments go to the headless replay as they are: its messages and exit status are
    # the program's own.
    echo "run: running the headless replay with the arguments given instead."
    headless=(--headless)
    for argument in "$@"; do [ "$argument" = --headless ] && headless=(); done
    exec "$program" "${headless[@]}" "$@"
  fi
  output=$PWD/build/run/test-scene-track.csv
  echo "run: replaying the built-in test scene headless instead (300 frames, snapshot at frame 30)."
  "$program" --headless --source test --frames 300 --event 30:measure --output "$output"
  echo "run: the track of the test scene is in $output"
  exit 0
fi

if [ $# -gt 0 ]; then
  exec "$program" "$@"
fi
if compgen -G "/dev/video*" >/dev/null; then
  exec "$program"
fi
echo "run: no camera (/dev/video* absent): showing the built-in test scene."
exec "$program" --source test
