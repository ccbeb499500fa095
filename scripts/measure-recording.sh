#!/bin/sh
# Measures the session recording with each lossless encoder that Matroska takes: the windows
# track the built-in test scene for SECONDS while recording (bench/record_session_bench.cpp),
# then the headless replay reads the recording back with its events file, whose checksums find
# any frame that does not decode to the very bytes recorded. Prints one line per run: size,
# encoder, the bench's line (frames, left out, CPU, MB, frames waiting at most) and the
# replay's verdict; the recordings are removed.
#
#   scripts/measure-recording.sh [SECONDS [SIZES [BUILD]]]
#
# SECONDS: 20 by default; SIZES: "320x240 720x780"; BUILD: build/default. With LOAD=N, N busy
# loops (stress-ng --cpu N) run beside each measurement. ENCODERS (one gst-launch chain per
# line) replaces the list below. With WAITING=1, the frames waiting each second are printed too.
set -u
seconds=${1:-20}
sizes=${2:-"320x240 720x780"}
build=${3:-build/default}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$folder/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

default_encoders='capsfilter caps=video/x-raw,format=RGB ! avenc_huffyuv
capsfilter caps=video/x-raw,format=RGB ! avenc_huffyuv pred=plane
capsfilter caps=video/x-raw,format=BGRx ! avenc_ffv1 threads=auto slices=4
capsfilter caps=video/x-raw,format=BGRx ! avenc_ffv1 threads=auto slices=4 context=1
capsfilter caps=video/x-raw,format=BGRx ! avenc_ffv1 threads=auto slices=4 coder=range_tab
capsfilter caps=video/x-raw,format=BGRx ! avenc_ffv1 threads=auto slices=4 coder=range_tab context=1 gop-size=300
capsfilter caps=video/x-raw,format=BGRx ! avenc_ffv1 threads=auto slices=16 gop-size=300 slicecrc=false'
encoders=${ENCODERS:-$default_encoders}

for size in $sizes; do
  echo "$encoders" | while IFS= read -r encoder; do
    [ -n "$encoder" ] || continue
    load_pid=
    if [ -n "${LOAD:-}" ]; then
      stress-ng --cpu "$LOAD" --timeout "$((seconds + 10))s" >/dev/null 2>&1 &
      load_pid=$!
    fi
    recording="$folder/r.mkv"
    rm -f "$recording" "$recording.events" "$folder/out.csv"
    "$build/bench/vantrel_record_session_bench_$size" "$seconds" "$recording" "$encoder" \
      >"$folder/bench.txt" 2>&1
    line=$(tail -n 1 "$folder/bench.txt")
    waiting=$(grep '^frames waiting' "$folder/bench.txt")
    [ -z "$load_pid" ] || { kill "$load_pid" 2>/dev/null; wait "$load_pid" 2>/dev/null; }
    if "$build/app/vantrel-$size" --headless --source "$recording" \
      --events "$recording.events" --output "$folder/out.csv" --no-progress \
      >"$folder/replay.txt" 2>&1; then
      replay="replay: byte for byte"
    else
      replay="replay FAILED: $(head -c 300 "$folder/replay.txt" | tr '\n' ' ')"
    fi
    echo "$size | $encoder | $line | $replay"
    [ -z "${WAITING:-}" ] || echo "  $waiting"
  done
done
