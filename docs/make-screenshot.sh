#!/usr/bin/env bash
# Makes docs/screenshot.png: both windows under Xvfb on the built-in test scene, with the disc
# selected (a left-button drag, by xdotool) and being tracked, the track written to a CSV: the
# dispatcher shows its choices and the session's status. Needs xvfb-run and xdotool.
# Usage: docs/make-screenshot.sh [BUILD_DIR]   (default build/default, with the program and
#        tests/vantrel_screen_grab built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}

if [ -z "${VANTREL_SCREENSHOT_UNDER_XVFB:-}" ]; then
  command -v xdotool >/dev/null || { echo "make-screenshot: needs xdotool" >&2; exit 1; }
  VANTREL_SCREENSHOT_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x1024x24 -noreset" "$0" "$@"
fi

unset QT_QPA_PLATFORM
work=$(mktemp -d /tmp/vantrel-XXXXXX)
# No remembered choices of the user's: the picture shows the command line's.
XDG_CONFIG_HOME="$work" "$build/app/vantrel-320x240" --source test --output "$work/track.csv" &
pid=$!
trap 'kill -TERM $pid 2>/dev/null || true; rm -rf "$work"' EXIT

# The disc rests in the middle of the picture from the third to the ninth second.
sleep 5
window=$(xdotool search --sync --name '^Vantrel \[')
# The display is 640 x 480 for the 320 x 240 frame: the disc's middle is at (320, 240).
xdotool mousemove --window "$window" 270 190 mousedown 1 \
  mousemove --window "$window" 300 220 mousemove --window "$window" 370 290 mouseup 1
sleep 1.5
# The dispatcher at (186, 97) and the video window below it, with a margin round both.
eval "$(xdotool getwindowgeometry --shell "$window")"
"$build/tests/vantrel_screen_grab" docs/screenshot.png 10 176 87 660 $((Y + HEIGHT + 10 - 87))
kill -TERM $pid
wait $pid
trap 'rm -rf "$work"' EXIT
