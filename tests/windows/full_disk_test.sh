#!/usr/bin/env bash
# The windows' program recording and writing its live output onto a small disk that fills up
# (a tmpfs in a private mount namespace): the user is told that the CSV cannot be written, the
# recording's summary names the real cause, the CSV ends on a whole row, and FILE.json is
# written and says what failed.
# The recording fills the disk within its first frames; the CSV is refused only once its rows
# need another page of it, after as many frames as that takes: the program is ended once it has
# told the user (its message box is up on the display), not after a fixed time.
# Exit 77 (skipped) where a tmpfs cannot be mounted (not root) or without Xvfb. Arguments: PROGRAM
set -uo pipefail
program=$1
source "$(dirname "$0")/../xvfb_display.sh"
if missing=$(xvfb_tools_missing) || ! command -v xwininfo >/dev/null; then
  echo "${missing:-xwininfo} is not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'stop_xvfb; umount "$work/disk" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir "$work/disk" "$work/kept" && mkdir -m 0700 "$work/runtime"

if [ -z "${VANTREL_IN_NAMESPACE:-}" ]; then
  unshare -m true 2>/dev/null || { echo "no private mount namespace here: skipped"; exit 77; }
  VANTREL_IN_NAMESPACE=1 WORK=$work exec unshare -m "$0" "$@"
fi
work=$WORK
mount -t tmpfs -o size=1m tmpfs "$work/disk" || { echo "cannot mount a tmpfs: skipped"; exit 77; }
start_xvfb "$work" || fail "Xvfb did not start"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime
"$program" --source test --record "$work/disk/rec.mkv" --output "$work/disk/out.csv" \
  2>"$work/errors.txt" &
pid=$!
# The program's message box (titled with the application's name alone) on the display.
told() {
  local windows
  windows=$(xwininfo -root -children 2>/dev/null)  # whole: grep -q would cut it off (pipefail)
  grep -q '^ *0x[0-9a-f]* "Vantrel": ("vantrel' <<<"$windows"
}
shown=0
for _ in $(seq 900); do
  if told; then shown=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$shown" -eq 0 ]; then
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  fail "the user was not told (exit status $?): $(cat "$work/errors.txt")"
fi
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
cat "$work/errors.txt"
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -q 'frames left out (the recording failed: No space left' "$work/errors.txt" ||
  fail "the recording's summary does not name the full disk"
grep -q 'could not keep up' "$work/errors.txt" && fail "a full disk called a slow encoder"
csv=$work/disk/out.csv
[ "$(tail -c 1 "$csv" | od -An -c | tr -d ' ')" = '\n' ] || fail "the CSV ends in half a row"
awk -F, 'NF != 13 { bad = 1 } END { exit bad }' "$csv" || fail "a row is not whole"
json=$csv.json
[ -s "$json" ] || fail "no FILE.json: $(ls -la "$work/disk")"
grep -q '"failure": "Cannot write .*out.csv: No space left on device' "$json" ||
  fail "FILE.json does not say what failed: $(cat "$json")"
grep -q '"exit_status": 1' "$json" || fail "FILE.json's status: $(cat "$json")"
echo "a full disk: told, the CSV whole to its last row, FILE.json written with the failure"
