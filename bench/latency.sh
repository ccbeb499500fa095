#!/usr/bin/env bash
# The live window's latency: from a frame's arrival at the capture callback to its picture
# painted in the video window, per build, on a private Xvfb. Prints p50 and p99 (ms) of the
# painted pictures, at 30 frames per second (the built-in test scene) and for the same scene
# played as an image sequence at rising rates; the fastest rate the program keeps up with
# (frames arrived >= 95 % of those due) is marked.
#
# Usage: bench/latency.sh [SECONDS_PER_RUN] [RATES...]
#   VANTREL_BENCH_BUILD=<dir>  use this already configured build tree instead of the preset's
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-8}
shift || true
rates=("$@")
[ ${#rates[@]} -gt 0 ] || rates=(60 120 240 480)

build=${VANTREL_BENCH_BUILD:-}
if [ -z "$build" ]; then
  cmake --preset default >/dev/null
  build=build/default
fi
geometries=(320x240 720x780)
targets=()
for geometry in "${geometries[@]}"; do
  targets+=("vantrel-$geometry-windows" "vantrel_scene_frames_$geometry")
done
cmake --build "$build" --target "${targets[@]}" >/dev/null

work=$(mktemp -d)
# shellcheck source=tests/xvfb_display.sh
source "$root/tests/xvfb_display.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
start_xvfb "$work"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$HOME"

# One run: the windows on SOURCE for `seconds`, ended by SIGTERM as a user's close would be.
# Prints "<frames arrived per second> <p50 ms> <p99 ms> <pictures measured>".
measure() {
  local geometry=$1 trace="$work/trace" stats="$work/stats"
  shift
  rm -f "$trace"
  VANTREL_LATENCY_TRACE="$trace" VANTREL_STATS=1 \
    "$build/app/vantrel-$geometry-windows" "$@" 2>"$stats" &
  local pid=$!
  sleep "$seconds"
  kill -TERM "$pid"
  wait "$pid" || true
  # The first second is the windows' start: left out.
  python3 - "$trace" "$stats" "$seconds" <<'PY'
import re, sys
trace, stats, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
values = [int(line) for line in open(trace)] if __import__("os").path.exists(trace) else []
skip = max(1, len(values) // int(seconds))
values = sorted(values[skip:])
arrived = re.search(r"(\d+) frames arrived in ([\d.]+) s", open(stats).read())
def pick(q):
    return values[min(len(values) - 1, int(q * len(values)))] / 1000 if values else float("nan")
rate = int(arrived.group(1)) / float(arrived.group(2)) if arrived and float(arrived.group(2)) else 0
print(f"{rate:.1f}", f"{pick(0.50):.2f}", f"{pick(0.99):.2f}", len(values))
PY
}

printf '%-8s %-22s %8s %8s %9s %9s %s\n' build source fps "got fps" "p50 ms" "p99 ms" note
for geometry in "${geometries[@]}"; do
  read -r arrived p50 p99 count < <(measure "$geometry" --source test)
  printf '%-8s %-22s %8s %8s %9s %9s %s\n' "$geometry" "test scene" 30 "$arrived" "$p50" "$p99" \
    "$count pictures"
  frames="$work/frames-$geometry"
  mkdir -p "$frames"
  highest=${rates[-1]}
  "$build/bench/vantrel_scene_frames_$geometry" "$frames" $((highest * (seconds + 2)))
  fastest=-
  for rate in "${rates[@]}"; do
    read -r arrived p50 p99 count < <(measure "$geometry" --source "$frames/frame%05d.png" \
      --fps "$rate")
    note="$count pictures"
    # Kept up: frames arrived at no less than 95 % of the rate.
    if python3 -c "import sys; sys.exit(0 if $arrived >= 0.95 * $rate else 1)"; then
      fastest=$rate
      note+=", kept up"
    fi
    printf '%-8s %-22s %8s %8s %9s %9s %s\n' "$geometry" "scene as images" "$rate" "$arrived" \
      "$p50" "$p99" "$note"
  done
  echo "$geometry: fastest rate kept up with: $fastest"
done
