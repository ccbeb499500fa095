#!/usr/bin/env bash
# Installs what is needed, builds vantrel-320x240 and starts it: on the camera, or on the
# built-in test scene when there is no camera. Without a display it runs the headless replay
# of the test scene instead and tells where the track went.
# Usage: scripts/run.sh [program arguments]   (arguments replace the automatic choice of source)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target vantrel-320x240
program=build/default/app/vantrel-320x240

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  output=$PWD/build/default/test-scene-track.csv
  echo "run: no display (DISPLAY and WAYLAND_DISPLAY are empty), so no windows can open."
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
