#!/usr/bin/env bash
# The windows' program on an X display that goes away: the recording is finished (every frame
# the summary counts is readable, and with its events gives the live rows back) and the live
# output's settings say what happened.
# The display goes away once the windows show frames (the live output has rows), not at a
# fixed time: on a loaded machine the program may still be connecting to it.
# Exit 77 (skipped) without Xvfb. Arguments: PROGRAM
set -uo pipefail
program=$1
source "$(dirname "$0")/../xvfb_display.sh"
if missing=$(xvfb_tools_missing); then echo "$missing is not installed: skipped"; exit 77; fi
work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

start_xvfb "$work" || fail "Xvfb did not start"

QT_QPA_PLATFORM=xcb "$program" --source test --record "$work/rec.mkv" \
  --output "$work/out.csv" 2>"$work/errors.txt" &
pid=$!
# The header and ten rows: the windows are up and frames reach them.
shown() { [ "$(cat "$work/out.csv" 2>/dev/null | wc -l)" -gt 10 ]; }
for _ in $(seq 1200); do
  shown && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
shown ||
  fail "no frames reached the windows: $(cat "$work/errors.txt")"
# A selection being tracked when the display goes: a frame is then mostly in the worker's hands.
if command -v xdotool >/dev/null; then
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vantrel \[')
  [ -n "$window" ] || fail "the video window did not show"
  xdotool mousemove --window "$window" 20 20 mousedown 1 \
    mousemove --window "$window" 60 60 mousemove --window "$window" 120 120 mouseup 1
  for _ in $(seq 600); do grep -q ',manual,' "$work/out.csv" && break; sleep 0.1; done
  grep -q ',manual,' "$work/out.csv" || fail "the selection was not tracked"
fi
stop_xvfb
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "the program did not end"; }
wait "$pid"
echo "exit status $?"
cat "$work/errors.txt"
recorded=$(sed -n 's/.*recorded \([0-9]*\) frames to.*/\1/p' "$work/errors.txt")
[ -n "$recorded" ] && [ "$recorded" -gt 0 ] || fail "the recording was not finished"
[ -f "$work/rec.mkv" ] || fail "no recording under its name: $(ls "$work")"
rows=$("$program" --headless --no-progress --source "$work/rec.mkv" --output - | tail -n +2 | wc -l)
[ "$rows" -eq "$recorded" ] || fail "$rows frames readable of $recorded recorded"
# The recording with its events gives the live rows back, the last ones included.
"$program" --headless --no-progress --source "$work/rec.mkv" --events "$work/rec.mkv.events" \
  --output "$work/replay.csv" || fail "the recording's replay failed"
cmp "$work/out.csv" "$work/replay.csv" ||
  fail "the replay differs from the live rows: $(diff "$work/out.csv" "$work/replay.csv" | head)"
grep -q '"failure": "the windows ended before they were closed (the display was lost)"' \
  "$work/out.csv.json" || fail "the settings do not say what happened: $(cat "$work/out.csv.json")"
echo "the display went away: $recorded frames recorded and readable, the settings written"
