#!/usr/bin/env bash
# Times the headless replay against decoding alone and handling alone, from one run.
#
# For each geometry and source kind (a PNG sequence, a WebM file) it makes 300 frames of a
# moving picture, then times, interleaved over several rounds (median of each):
#   decode  GStreamer decoding the source to RGB into a fakesink, nothing else
#   handle  the replay of the same frames from an uncompressed AVI (next to no decoding)
#   replay  the replay of the source itself
# and prints replay / max(decode, handle). A tracking selection is made at frame 5, so each
# frame runs the tracking worker's pass as well as the live path.
#
# Usage: bench/replay.sh [rounds]        (9 rounds by default: on a shared 2-core machine the
#                                        median of 5 still moved by up to 0.1 between runs)
#   VANTREL_BENCH_BUILD=<dir>  use this already configured build tree instead of the preset's
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-9}

build=${VANTREL_BENCH_BUILD:-}
if [ -z "$build" ]; then
  cmake --preset default >/dev/null
  build=build/default
fi
cmake --build "$build" --target vantrel-320x240 vantrel-720x780 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=300

now_ns() { date +%s%N; }
# Wall time of a command in milliseconds; its output is discarded.
time_ms() {
  local start end
  start=$(now_ns)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(now_ns)
  echo $(((end - start) / 1000000))
}
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

printf '%-8s %-5s %9s %9s %9s %7s\n' geometry kind decode_ms handle_ms replay_ms ratio
for geometry in 320x240 720x780; do
  width=${geometry%x*}
  height=${geometry#*x}
  dir=$work/$geometry
  mkdir -p "$dir/png"
  picture="videotestsrc num-buffers=$frames pattern=ball motion=sweep ! \
video/x-raw,width=$width,height=$height,framerate=30/1"
  gst-launch-1.0 -q $picture ! videoconvert ! pngenc ! multifilesink location="$dir/png/%05d.png"
  gst-launch-1.0 -q $picture ! videoconvert ! vp8enc deadline=1 ! webmmux ! \
    filesink location="$dir/clip.webm"
  gst-launch-1.0 -q $picture ! videoconvert ! video/x-raw,format=BGR ! avimux ! \
    filesink location="$dir/raw.avi"

  program=$build/app/vantrel-$geometry
  left=$((width / 2 - 30))
  top=$((height / 2 - 30))
  events=(--event "5:select:$left,$top,$((left + 59)),$((top + 59))")
  for kind in png webm; do
    if [ "$kind" = png ]; then
      source="$dir/png/%05d.png"
      decode=(gst-launch-1.0 -q multifilesrc "location=$source" index=0
        caps=image/png,framerate=30/1 ! pngdec ! videoconvert ! video/x-raw,format=RGB !
        fakesink sync=false)
    else
      source="$dir/clip.webm"
      decode=(gst-launch-1.0 -q filesrc "location=$source" ! decodebin ! videoconvert !
        video/x-raw,format=RGB ! fakesink sync=false)
    fi
    handle=("$program" --headless --source "$dir/raw.avi" "${events[@]}" --output "$dir/h.csv")
    replay=("$program" --headless --source "$source" "${events[@]}" --output "$dir/r.csv")
    decode_times=() handle_times=() replay_times=()
    for _ in $(seq "$rounds"); do
      decode_times+=("$(time_ms "${decode[@]}")")
      handle_times+=("$(time_ms "${handle[@]}")")
      replay_times+=("$(time_ms "${replay[@]}")")
    done
    d=$(median "${decode_times[@]}")
    h=$(median "${handle_times[@]}")
    r=$(median "${replay_times[@]}")
    larger=$((d > h ? d : h))
    ratio=$(awk -v r="$r" -v l="$larger" 'BEGIN { printf "%.2f", r / l }')
    printf '%-8s %-5s %9d %9d %9d %7s\n' "$geometry" "$kind" "$d" "$h" "$r" "$ratio"
  done
done
echo
echo "decode: ${decode[*]}" | sed "s|$work|DIR|g"
echo "handle: ${handle[*]}" | sed "s|$work|DIR|g"
echo "replay: ${replay[*]}" | sed "s|$work|DIR|g"
