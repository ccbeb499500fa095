#!/usr/bin/env bash
# Drives the windows under Xvfb as a restless user would and checks that every recorded session
# replays to its live CSV byte for byte.
#   - action sessions: random drags, right and middle presses, Ctrl+1 and Ctrl+2, with random
#     pauses, the first ones often before the first frame; then a close by a signal;
#   - close sessions: a close by a signal at a random moment from the start on, sometimes after
#     one action.
# Each session's recording is replayed with its events; a session without a recording must have
# said so and written no row.
# Usage: scripts/random-sessions.sh [--build DIR] [--geometry 320x240|720x780] [--actions N]
#        [--closes N] [--seed N] [--keep DIR]
# Needs Xvfb and xdotool. Prints one line per session and a summary; exit 1 on any mismatch.
set -uo pipefail
cd "$(dirname "$0")/.."
build=build/default
geometry=320x240
actions_wanted=2000
closes_wanted=100
seed=$$
keep=
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --geometry) geometry=$2; shift 2 ;;
    --actions) actions_wanted=$2; shift 2 ;;
    --closes) closes_wanted=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    *) echo "random-sessions: unknown argument $1" >&2; exit 2 ;;
  esac
done
program=$(realpath -m "$build/app/vantrel-$geometry")
[ -x "$program" ] || { echo "random-sessions: $program is not built" >&2; exit 2; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
  { echo "random-sessions: needs Xvfb and xdotool" >&2; exit 2; }
RANDOM=$seed
width=${geometry%x*}
height=${geometry#*x}

work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill -KILL "$xvfb" 2>/dev/null; [ -z "$keep" ] && rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
mkdir -m 0700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
exec 3>"$work/display"
# -noreset: the server would otherwise reset whenever its last client goes, and a program that
# connects during the reset cannot open the display.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM

pause() { sleep "$(printf '0.%03d' $((RANDOM % ${1:-300})))"; }

# One random action on the video window $1 (its size $2 x $3).
random_action() {
  local window=$1 w=$2 h=$3 x1 y1 x2 y2
  case $((RANDOM % 10)) in
    0 | 1 | 2 | 3 | 4)
      x1=$((RANDOM % w)) y1=$((RANDOM % h))
      x2=$(((x1 + 10 + RANDOM % 120) % w)) y2=$(((y1 + 10 + RANDOM % 120) % h))
      xdotool mousemove --window "$window" "$x1" "$y1" mousedown 1 \
        mousemove --window "$window" "$(((x1 + x2) / 2))" "$(((y1 + y2) / 2))" \
        mousemove --window "$window" "$x2" "$y2" mouseup 1 2>/dev/null
      ;;
    5) xdotool mousemove --window "$window" $((RANDOM % w)) $((RANDOM % h)) click 3 2>/dev/null ;;
    6) xdotool mousemove --window "$window" $((RANDOM % w)) $((RANDOM % h)) click 2 2>/dev/null ;;
    7 | 8) xdotool windowfocus --sync "$window" key ctrl+1 2>/dev/null ;;
    9) xdotool windowfocus --sync "$window" key ctrl+2 2>/dev/null ;;
  esac
}

sessions=0 failures=0 actions_done=0 closes_done=0 total_rows=0 unrecorded=0
run_session() {
  local kind=$1 dir=$work/session-$sessions
  mkdir -p "$dir"
  "$program" --source test --record "$dir/rec.mkv" --output "$dir/live.csv" \
    2>"$dir/errors.txt" &
  local pid=$! window= n=0
  if [ "$kind" = actions ]; then
    local count=$((20 + RANDOM % 60))
    for _ in $(seq 100); do
      window=$(xdotool search --onlyvisible --name '^Vantrel \[' 2>/dev/null | head -n1)
      [ -n "$window" ] && break
      sleep 0.05
    done
    if [ -n "$window" ]; then
      eval "$(xdotool getwindowgeometry --shell "$window")"
      for _ in $(seq "$count"); do
        random_action "$window" "$WIDTH" "$HEIGHT"
        n=$((n + 1))
        pause 400
      done
    fi
    actions_done=$((actions_done + n))
  else
    sleep "$(printf '%d.%03d' $((RANDOM % 3)) $((RANDOM % 1000)))"
    if [ $((RANDOM % 3)) -eq 0 ]; then
      window=$(xdotool search --onlyvisible --name '^Vantrel \[' 2>/dev/null | head -n1)
      if [ -n "$window" ]; then
        eval "$(xdotool getwindowgeometry --shell "$window")"
        random_action "$window" "$WIDTH" "$HEIGHT"
        n=1
      fi
    fi
    closes_done=$((closes_done + 1))
  fi
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  local status=$? verdict
  if [ "$status" -ne 0 ] || [ ! -f "$dir/live.csv" ]; then
    verdict="FAILED (exit $status): $(tail -n 3 "$dir/errors.txt" | tr '\n' ' ')"
    failures=$((failures + 1))
  elif [ -f "$dir/rec.mkv" ]; then
    "$program" --headless --no-progress --source "$dir/rec.mkv" --events "$dir/rec.mkv.events" \
      --output "$dir/replay.csv" 2>"$dir/replay-errors.txt"
    local replay_status=$?
    if [ "$replay_status" -eq 0 ] && cmp -s "$dir/live.csv" "$dir/replay.csv"; then
      verdict="same"
    else
      verdict="DIFFERENT (replay exit $replay_status)"
      failures=$((failures + 1))
    fi
  elif [ "$(wc -l <"$dir/live.csv")" -le 1 ]; then
    verdict="no frame, no recording, no row"
    unrecorded=$((unrecorded + 1))
  else
    verdict="DIFFERENT (rows but no recording)"
    failures=$((failures + 1))
  fi
  local rows=$(($(cat "$dir/live.csv" 2>/dev/null | wc -l) - 1))
  total_rows=$((total_rows + rows))
  echo "session $sessions ($kind, $n actions, exit $status): $rows rows, $verdict"
  case $verdict in
    DIFFERENT* | FAILED*) [ -n "$keep" ] && cp -r "$dir" "$keep/" ;;
  esac
  rm -rf "$dir"
  sessions=$((sessions + 1))
}

[ -n "$keep" ] && mkdir -p "$keep"
echo "seed $seed, $geometry, display $DISPLAY"
while [ "$actions_done" -lt "$actions_wanted" ]; do run_session actions; done
while [ "$closes_done" -lt "$closes_wanted" ]; do run_session close; done
echo "$sessions sessions, $actions_done actions, $closes_done random closes, $total_rows rows;" \
  "$unrecorded sessions ended before their first frame; $failures differed"
[ "$failures" -eq 0 ]
