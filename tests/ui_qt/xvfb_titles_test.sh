#!/usr/bin/env bash
# Reads the windows' titles as the window system has them (the _NET_WM_NAME and WM_NAME
# properties, which is what a title bar shows) for the four outcomes of the video window's
# capture start, and the dispatcher's: each must read exactly as the program sets it, with
# nothing appended. Exit 77 (skipped) when Xvfb or the X tools are missing.
#
# Usage: xvfb_titles_test.sh PROGRAM
set -u

if [ -z "${VANTREL_TITLES_UNDER_XVFB:-}" ]; then
  for tool in xprop xwininfo gst-launch-1.0; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is not installed: skipped"
      exit 77
    fi
  done
  # A display of its own, ready before the test goes on (tests/under_xvfb.sh).
  VANTREL_TITLES_UNDER_XVFB=1 exec "$(dirname "$0")/../under_xvfb.sh" "$0" "$@"
fi

program=$1
geometry=${program##*vantrel-}
width=${geometry%x*}
height=${geometry#*x}
unset QT_QPA_PLATFORM  # the real X display
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Recordings that lead to each outcome.
gst-launch-1.0 -q videotestsrc num-buffers=1 ! video/x-raw,width=100,height=80 ! pngenc ! \
  multifilesink location="$work/small%05d.png" || exit 1
# A WebM file with its header and no frames: it opens at the build's size, then delivers nothing.
gst-launch-1.0 -q videotestsrc num-buffers=3 ! \
  video/x-raw,width="$width",height="$height",framerate=30/1 ! vp8enc ! webmmux ! \
  filesink location="$work/full.webm" || exit 1
clusters=$(LC_ALL=C grep -obUaP '\x1f\x43\xb6\x75' "$work/full.webm" | head -1 | cut -d: -f1)
head -c "$clusters" "$work/full.webm" >"$work/noframes.webm"

# The program's mapped top-level windows, one title a line, read from property $1.
window_titles() {
  local id
  for id in $(xwininfo -root -children | awk '/"/ && /vantrel/ {print $1}'); do
    xwininfo -id "$id" | grep -q "Map State: IsViewable" || continue
    xprop -id "$id" "$1" | sed -n 's/^[^=]*= "\(.*\)"$/\1/p'
  done
}

failures=0
check() {  # NAME EXPECTED_VIDEO_TITLE ARGUMENTS...
  local name=$1 expected=$2
  shift 2
  local log="$work/$name.log"
  "$program" "$@" >"$log" 2>&1 &
  local pid=$!
  local titles=""
  for _ in $(seq 300); do
    titles=$(window_titles _NET_WM_NAME)
    if grep -qxF "Dispatcher" <<<"$titles" && grep -qxF "$expected" <<<"$titles"; then break; fi
    sleep 0.1
  done
  local property
  for property in _NET_WM_NAME WM_NAME; do
    titles=$(window_titles "$property")
    for title in "Dispatcher" "$expected"; do
      if ! grep -qxF "$title" <<<"$titles"; then
        echo "FAIL $name: no window's $property reads exactly \"$title\"; the titles are:"
        sed 's/^/  /' <<<"$titles"
        failures=$((failures + 1))
      fi
    done
  done
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  echo "$name: $(tr '\n' '|' <<<"$titles")"
}

check NoDevice "Video Capture Devices" --device 99
check UnsupportedFormat "Vantrel: ${width}x${height}x24 Does not supported" \
  --source "$work/small%05d.png"
check Connected "Vantrel [${width}x${height}]" --source test
check NothingArrives "Vantrel [0x0] You must set these values to constants" \
  --source "$work/noframes.webm"

[ "$failures" -eq 0 ] || exit 1
echo "every title bar reads exactly as set"
