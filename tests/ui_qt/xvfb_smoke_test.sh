#!/usr/bin/env bash
# Starts the real program on the built-in test scene under Xvfb, takes a picture of the
# screen, checks that it shows something, then ends the program with SIGTERM and checks that
# it closed cleanly (exit status 0). Exit 77 (skipped) when Xvfb is missing.
#
# Usage: xvfb_smoke_test.sh PROGRAM SCREEN_GRAB OUTPUT.png
set -u

if [ -z "${VANTREL_SMOKE_UNDER_XVFB:-}" ]; then
  # A display of its own, ready before the test goes on (tests/under_xvfb.sh).
  VANTREL_SMOKE_UNDER_XVFB=1 exec "$(dirname "$0")/../under_xvfb.sh" "$0" "$@"
fi

program=$1
screen_grab=$2
output=$3
unset QT_QPA_PLATFORM  # the real X display, not the offscreen one of the other tests
log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$program" --source test >"$log" 2>&1 &
pid=$!

"$screen_grab" "$output" 60
grabbed=$?

kill -TERM "$pid" 2>/dev/null
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the program did not end within 60 s of SIGTERM"
  kill -KILL "$pid"
  cat "$log"
  exit 1
fi
wait "$pid"
status=$?

cat "$log"
if [ "$grabbed" -ne 0 ]; then
  echo "FAIL: the screen showed no picture (screen_grab status $grabbed, see $output)"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "FAIL: the program ended with status $status"
  exit 1
fi
echo "the program showed the test scene and ended cleanly"
