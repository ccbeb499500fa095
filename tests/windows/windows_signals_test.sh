#!/usr/bin/env bash
# The windows' program ends in order on a termination signal at any moment: while it starts
# (its windows' program still loading), once it runs, and when signals keep coming while it
# finishes. Each time the recording is whole (the headless replay reads every frame the summary
# counts) and the live output has its settings file with exit status 0.
# Arguments: PROGRAM
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

# run NAME DELAY STORM: the first SIGTERM DELAY seconds after the program became its windows'
# program (at 0 while that one still loads Qt; before that moment the launcher has not yet
# blocked the signals, and nothing can catch them); with STORM, SIGINT and SIGTERM every 10 ms
# after it until the program has ended.
run() {
  local name=$1 delay=$2 storm=$3 dir="$work/$1"
  mkdir "$dir"
  "$program" --source test --record "$dir/rec.mkv" --output "$dir/out.csv" 2>"$dir/errors.txt" &
  local pid=$!
  for _ in $(seq 10000); do
    case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in *-windows) break ;; esac
    sleep 0.001
  done
  sleep "$delay"
  kill -TERM "$pid"
  if [ "$storm" = storm ]; then
    while kill -0 "$pid" 2>/dev/null; do
      kill -INT "$pid" 2>/dev/null
      sleep 0.01
      kill -TERM "$pid" 2>/dev/null
      sleep 0.01
    done
  fi
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status: $(cat "$dir/errors.txt")"
  grep -q '"exit_status": 0' "$dir/out.csv.json" || fail "$name: no settings file or status"
  local recorded
  recorded=$(sed -n 's/.*recorded \([0-9]*\) frames to.*/\1/p' "$dir/errors.txt")
  # Ended before its first frame: no recording, and it says so.
  if [ -z "$recorded" ] && grep -q 'no frame came, so nothing was recorded to' "$dir/errors.txt"
  then
    [ ! -e "$dir/rec.mkv" ] && [ ! -e "$dir/rec.mkv.events" ] ||
      fail "$name: a recording of no frame was kept: $(ls "$dir")"
    recorded=0
  fi
  [ -n "$recorded" ] || fail "$name: no recording summary: $(cat "$dir/errors.txt")"
  ls "$dir" | grep -q tmp && fail "$name: a temporary file was left: $(ls "$dir")"
  if [ "$recorded" -gt 0 ]; then
    local rows
    rows=$("$program" --headless --no-progress --source "$dir/rec.mkv" --output - | tail -n +2 |
      wc -l)
    [ "$rows" -eq "$recorded" ] || fail "$name: $rows frames readable of $recorded recorded"
  fi
  echo "$name: ended in order, $recorded frames recorded"
}

run while-starting-1 0 single
run while-starting-2 0.15 single
run while-starting-3 0.5 single
run while-finishing 1.5 storm
