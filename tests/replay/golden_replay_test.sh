#!/usr/bin/env bash
# The replay's rows, byte for byte, as kept in tests/replay/golden/: the test scene with
# selections, measurements and both dispatcher buttons, and, in the 320 × 240 build, a WebM clip
# and an image sequence. A change that is meant to alter the rows rewrites them on purpose:
# VANTREL_GOLDEN_WRITE=1 ctest -R GoldenReplay, then review the diff.
# Arguments: PROGRAM GEOMETRY GOLDEN_FOLDER
set -euo pipefail
program=$1
geometry=$2
golden=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Replays with the given arguments and compares the rows with golden/NAME.csv.
check() {
  local name=$1
  shift
  local output="$work/$name.csv"
  "$program" --headless --no-progress --output "$output" "$@" 2> "$work/$name.err" || {
    echo "FAIL: $name: exit status $? ($(cat "$work/$name.err"))" >&2
    failures=$((failures + 1))
    return
  }
  if [ "${VANTREL_GOLDEN_WRITE:-}" = 1 ]; then
    cp "$output" "$golden/$name.csv"
    echo "wrote $golden/$name.csv ($(($(wc -l < "$output") - 1)) rows)"
  elif cmp -s "$output" "$golden/$name.csv"; then
    echo "same rows: $name ($(($(wc -l < "$output") - 1)))"
  else
    echo "FAIL: $name: rows differ from $golden/$name.csv" >&2
    diff "$golden/$name.csv" "$output" | head -n 10 >&2 || true
    failures=$((failures + 1))
  fi
}

case $geometry in
  320x240) first=120,80,160,120 second=40,40,90,90 ;;
  720x780) first=330,360,390,420 second=100,100,180,180 ;;
  *) echo "unknown geometry $geometry" >&2; exit 2 ;;
esac
# Measuring from frame 30 (the automatic acquisition and its five-second timer come with it), a
# selection while tracking automatically, a right press, the second button, a second selection.
check "test-scene-$geometry" --source test --frames 900 --event 30:measure \
  --event "250:select:$first" --event 420:right --event 450:watch \
  --event "640:select:$second" --event 800:measure

if [ "$geometry" = 320x240 ]; then
  # A ball on black, VP8 in WebM, selected on its third frame.
  check ball-webm --source "$golden/ball-320x240.webm" --event 2:select:138,98,182,142
  # Colour bars sliding two pixels a frame, as PNG files, selected on a corner of two bars.
  gst-launch-1.0 -q videotestsrc pattern=smpte horizontal-speed=2 num-buffers=40 ! \
    video/x-raw,width=320,height=240 ! videoconvert ! video/x-raw,format=RGB ! pngenc ! \
    multifilesink location="$work/bars%03d.png"
  check bars-png --source "$work/bars%03d.png" --event 5:select:60,150,110,200 --event 30:right
fi

[ "$failures" -eq 0 ] || exit 1
