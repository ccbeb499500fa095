#!/usr/bin/env bash
# Replays a folder of three small recordings with scripts/replay-recordings.sh (GNU parallel),
# first two of them as an interrupted batch, then all three with the same job log: each gets
# its CSV and settings file, and the recordings already done are not replayed again.
# Arguments: PROGRAM BATCH_SCRIPT WIDTH HEIGHT
set -euo pipefail
program=$1 batch=$2 width=$3 height=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/recordings"
for pattern in 0 11 18; do
  gst-launch-1.0 -q videotestsrc num-buffers=10 pattern=$pattern \
    ! "video/x-raw,width=$width,height=$height,framerate=30/1" ! videoconvert \
    ! video/x-raw,format=BGRx ! avenc_ffv1 ! matroskamux \
    ! filesink location="$work/recordings/pattern$pattern.mkv"
done

ls "$work"/recordings/*.mkv | head -n 2 | "$batch" "$program" "$work/results" --event 3:measure
before=$(stat -c %y "$work/results/pattern0.csv")  # to the nanosecond
ls "$work"/recordings/*.mkv | "$batch" "$program" "$work/results" --event 3:measure

header="frame,mode,left,top,right,bottom,cx,cy,radius,density,time,score,lost"
for pattern in 0 11 18; do
  csv="$work/results/pattern$pattern.csv"
  [ -f "$csv" ] || fail "no $csv"
  [ "$(head -n 1 "$csv")" = "$header" ] || fail "$csv: wrong header"
  [ "$(tail -n +2 "$csv" | wc -l)" -eq 10 ] || fail "$csv: not one row per frame"
  json="$csv.json"
  [ -f "$json" ] || fail "no $json"
  grep -q "\"source\": \"$work/recordings/pattern$pattern.mkv\"" "$json" || fail "$json: source"
  grep -q '"events": \["3:measure"\]' "$json" || fail "$json: events"
  grep -q '"frames_handled": 10' "$json" || fail "$json: frames handled"
  grep -q '"exit_status": 0' "$json" || fail "$json: exit status"
done
# One line per recording in the job log (and its header): the resumed run replayed only the
# third recording.
[ "$(wc -l < "$work/results/joblog")" -eq 4 ] || fail "job log: $(cat "$work/results/joblog")"
[ "$(stat -c %y "$work/results/pattern0.csv")" = "$before" ] || fail "pattern0 was replayed again"
echo "three recordings replayed, the batch resumed"
