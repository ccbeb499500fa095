#!/usr/bin/env bash
# Replays a folder of small recordings with scripts/replay-recordings.sh (GNU parallel): an
# interrupted batch resumes by recording (a recording added at the head of the list is
# replayed, those done are not), other options are refused rather than mixed into the results,
# a recording's own events file is replayed with it, and every error line names its recording.
# Arguments: PROGRAM BATCH_SCRIPT WIDTH HEIGHT
set -euo pipefail
. "$(dirname "$0")/test_recordings.sh"
program=$1 batch=$2 width=$3 height=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/recordings" "$work/other"
make_test_recordings "$work/recordings" "$width" "$height"
cp "$work/recordings/pattern11.mkv" "$work/recordings/a-first.mkv"
printf '2:watch\n' > "$work/recordings/pattern18.mkv.events"

ls "$work"/recordings/pattern*.mkv | head -n 2 |
  "$batch" "$program" "$work/results" --event 3:measure
before=$(stat -c %y "$work/results/pattern0.csv")  # to the nanosecond
# Resumed with a recording ahead of those done: by recording, not by position.
ls "$work"/recordings/*.mkv | "$batch" "$program" "$work/results" --event 3:measure

header="frame,mode,left,top,right,bottom,cx,cy,radius,density,time,score,lost"
for name in pattern0 pattern11 pattern18 a-first; do
  csv="$work/results/$name.csv"
  [ -f "$csv" ] || fail "no $csv"
  [ "$(head -n 1 "$csv")" = "$header" ] || fail "$csv: wrong header"
  [ "$(tail -n +2 "$csv" | wc -l)" -eq 10 ] || fail "$csv: not one row per frame"
  json="$csv.json"
  [ -f "$json" ] || fail "no $json"
  grep -q "\"source\": \"$work/recordings/$name.mkv\"" "$json" || fail "$json: source"
  events='"events": \["3:measure"\]'
  [ $name = pattern18 ] && events='"events": \["3:measure", "2:watch"\]'  # its own events too
  grep -q "$events" "$json" || fail "$json: events $(grep events "$json")"
  grep -q '"frames_handled": 10' "$json" || fail "$json: frames handled"
  grep -q '"exit_status": 0' "$json" || fail "$json: exit status"
done
[ "$(stat -c %y "$work/results/pattern0.csv")" = "$before" ] || fail "pattern0 was replayed again"

# Other options: refused with a message, nothing replayed or mixed in.
rm "$work/results/pattern11.csv.json"
status=0
ls "$work"/recordings/*.mkv | "$batch" "$program" "$work/results" --event 4:measure \
  2> "$work/errors.txt" || status=$?
[ $status -eq 2 ] || fail "other options: exit status $status, not 2"
grep -q "holds results of other options" "$work/errors.txt" || fail "$(cat "$work/errors.txt")"
[ ! -f "$work/results/pattern11.csv.json" ] || fail "replayed with other options"

# Two recordings of one name would share their results: refused.
cp "$work/recordings/pattern0.mkv" "$work/other/pattern0.mkv"
status=0
printf '%s\n' "$work/recordings/pattern0.mkv" "$work/other/pattern0.mkv" |
  "$batch" "$program" "$work/results" --event 3:measure 2> "$work/errors.txt" || status=$?
[ $status -eq 2 ] || fail "one name twice: exit status $status, not 2"
grep -q "^$work/other/pattern0.mkv: its results would overwrite" "$work/errors.txt" ||
  fail "$(cat "$work/errors.txt")"

# Every error line names its recording.
printf 'not a video\n' > "$work/other/broken.mkv"
status=0
printf '%s\n' "$work/other/broken.mkv" "$work/other/missing.mkv" |
  "$batch" "$program" "$work/results" --event 3:measure 2> "$work/errors.txt" || status=$?
[ $status -ne 0 ] || fail "broken recordings: exit status 0"
[ "$(wc -l < "$work/errors.txt")" -eq 2 ] || fail "not one line each: $(cat "$work/errors.txt")"
grep -q "^$work/other/broken.mkv: " "$work/errors.txt" || fail "$(cat "$work/errors.txt")"
grep -q "^$work/other/missing.mkv: " "$work/errors.txt" || fail "$(cat "$work/errors.txt")"
echo "recordings replayed and resumed by name, other options refused, errors named"
