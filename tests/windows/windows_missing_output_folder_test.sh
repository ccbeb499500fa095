#!/usr/bin/env bash
# The windows' --output into a folder that does not exist: one line with the system's reason
# and exit status 2, as the replay gives, with a display and without one (where the windows
# could not open at all). No window opens: the output is opened first.
# Arguments: PROGRAM
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -m 0700 "$work/runtime"
name=$(basename "$program")
output="$work/absent/track.csv"
expected="$name: cannot write $output: No such file or directory"

# No remembered choices of the user's (a remembered recording would be started).
for platform in none offscreen; do
  settings=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home"
    XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime")
  [ "$platform" = none ] || settings+=(QT_QPA_PLATFORM="$platform")
  status=0
  "${settings[@]}" "$program" --source test --output "$output" 2>"$work/errors.txt" ||
    status=$?
  [ "$status" -eq 2 ] || fail "$platform: exit status $status, not 2: $(cat "$work/errors.txt")"
  [ "$(cat "$work/errors.txt")" = "$expected" ] ||
    fail "$platform: not the one line \"$expected\": $(cat "$work/errors.txt")"
  [ ! -e "$work/absent" ] || fail "$platform: the folder was created"
done
echo "a missing output folder gives one line with the reason and status 2, display or not"
