#!/usr/bin/env bash
# The program and its windows' program: the program itself needs no GUI library (a headless
# replay loads none), it replays on its own, and without its windows' program beside it a
# windowed start ends with a message naming what is missing, not a crash.
# Arguments: PROGRAM WINDOWS_PROGRAM
set -euo pipefail
program=$1
windows=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

needed() { LC_ALL=C readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
gui=$(needed "$program" | grep -E '^lib(Qt6|X11|xcb|GL|EGL)' || true)
[ -z "$gui" ] || fail "the program needs GUI libraries: $gui"
needed "$windows" | grep -q '^libQt6Widgets' || fail "the windows' program does not link Qt Widgets"

# Alone in a folder: the replay works, the windows cannot open.
cp "$program" "$work/"
alone="$work/$(basename "$program")"
"$alone" --headless --source test --frames 3 --output "$work/track.csv" ||
  fail "the replay failed without the windows' program"
[ "$(tail -n +2 "$work/track.csv" | wc -l)" -eq 3 ] || fail "rows missing"
status=0
"$alone" --source test 2>"$work/errors.txt" || status=$?
[ "$status" -eq 2 ] || fail "exit status $status without the windows' program, not 2"
grep -qF "the windows cannot be opened: $work/$(basename "$windows"): No such file or directory" \
  "$work/errors.txt" || fail "unclear message: $(cat "$work/errors.txt")"

# A reader that goes away is a write error like any other: one line and status 2, not a death
# by SIGPIPE.
{
  status=0
  "$alone" --headless --source test --frames 100000 --output - 2>"$work/pipe.txt" || status=$?
  echo "$status" >"$work/pipe-status.txt"
} | head -c 100 >/dev/null
status=$(cat "$work/pipe-status.txt")
[ "$status" -eq 2 ] || fail "exit status $status when the reader went away, not 2"
grep -qF "cannot write the standard output: Broken pipe" "$work/pipe.txt" ||
  fail "unclear message: $(cat "$work/pipe.txt")"
echo "the program needs no GUI library; its windows' program is found beside it"
