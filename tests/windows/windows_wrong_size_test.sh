#!/usr/bin/env bash
# The windows on an image sequence of another frame size: nothing can be shown, the session
# fails (exit status not 0, said on stderr with both sizes), and FILE.json records the status
# the program ended with.
# Arguments: PROGRAM WIDTH HEIGHT
set -euo pipefail
program=$1 width=$2 height=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$work/runtime"

# The build's width, another height: one side alone is not the size.
gst-launch-1.0 -q videotestsrc num-buffers=5 ! "video/x-raw,width=$width,height=80" ! pngenc \
  ! multifilesink location="$work/f%03d.png"
"$program" --source "$work/f%03d.png" --output "$work/live.csv" 2>"$work/errors.txt" &
pid=$!
sleep 2
kill -TERM $pid
status=0
wait $pid || status=$?
# 2 for the failure (143 where the signal's own status wins).
[ $status -eq 2 ] || [ $status -eq 143 ] ||
  fail "exit status $status for a source that could not be shown"
grep -q "${width}x80, this program handles only ${width}x${height}" "$work/errors.txt" ||
  fail "sizes not named: $(cat "$work/errors.txt")"
grep -q "\"exit_status\": $status\$" "$work/live.csv.json" ||
  fail "FILE.json says $(grep exit_status "$work/live.csv.json"), the program ended with $status"
echo "a session on frames of another size ends with status $status, recorded as such"
