#!/usr/bin/env bash
# The windows' program on starts that fail: a display that does not answer, a recording that
# cannot be made while the output can, a disk without the room kept for FILE.json (a small
# tmpfs in a private mount namespace). Each gives one line and exit status 2, without an abort,
# and leaves the folder as it was: no temporary file, no empty CSV, no orphan events file, and
# the files that were there already (replaced with --overwrite) unchanged.
# The full disk is skipped where a tmpfs cannot be mounted (not root). Arguments: PROGRAM
set -uo pipefail
program=$1
name=$(basename "$program")

if [ -z "${VANTREL_IN_NAMESPACE:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/disk"
  if unshare -m true 2>/dev/null; then
    VANTREL_IN_NAMESPACE=1 WORK=$work unshare -m "$0" "$@"
  else
    VANTREL_IN_NAMESPACE=none WORK=$work "$0" "$@"
  fi
  exit
fi
work=$WORK
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -m 0700 "$work/runtime"
disk=
if [ "$VANTREL_IN_NAMESPACE" = 1 ] && mount -t tmpfs -o size=128k tmpfs "$work/disk"; then
  disk=$work/disk
  trap 'umount "$work/disk"' EXIT
else
  echo "no small disk can be mounted here: its case is skipped"
fi

# A display number nothing listens on (neither a socket file nor an abstract socket).
absent=
for number in $(seq 417 499); do
  [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
  grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix 2>/dev/null && continue
  absent=:$number
  break
done
[ -n "$absent" ] || fail "no free display number"

# No remembered choices of the user's (a remembered recording would be started); the display
# unset where Qt's default platform (xcb) is to find none answering.
base=(HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime")
unreachable=(env -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u QT_QPA_PLATFORM "${base[@]}"
  DISPLAY="$absent")
unreachable_xcb=(env -u WAYLAND_DISPLAY "${base[@]}" DISPLAY="$absent" QT_QPA_PLATFORM=xcb)
offscreen=(env "${base[@]}" QT_QPA_PLATFORM=offscreen)

# try NAME FOLDER EXPECTED_LINE_PATTERN KEPT ENVIRONMENT... -- ARGUMENTS...: FOLDER holds the
# user's files KEPT (kept.txt and those named, space-separated) before the start, and only
# those, unchanged, after it.
try() {
  local case=$1 folder=$2 expected=$3 kept="kept.txt $4" file
  shift 4
  local settings=()
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  mkdir -p "$folder"
  for file in $kept; do echo "the user's $file" >"$folder/$file"; done
  local status=0
  "${settings[@]}" "$program" --source test "$@" >"$work/out.txt" 2>"$work/errors.txt" ||
    status=$?
  [ "$status" -eq 2 ] || fail "$case: exit status $status, not 2: $(cat "$work/errors.txt")"
  [ "$(wc -l <"$work/errors.txt")" -eq 1 ] ||
    fail "$case: not one line: $(cat "$work/errors.txt")"
  grep -qE "^$name: $expected\$" "$work/errors.txt" ||
    fail "$case: not \"$expected\": $(cat "$work/errors.txt")"
  [ "$(ls -A "$folder" | sort)" = "$(tr ' ' '\n' <<<"$kept" | grep . | sort)" ] ||
    fail "$case: left behind: $(ls -A "$folder" | tr '\n' ' ')"
  for file in $kept; do
    [ "$(cat "$folder/$file")" = "the user's $file" ] || fail "$case: $file changed"
    rm "$folder/$file"
  done
  echo "$case: one line, status 2, nothing left behind"
}

no_display="cannot reach the display $absent for the windows: .*"
dir=$work/files
existing="live.csv live.csv.json rec.mkv rec.mkv.events"
for env_name in unreachable unreachable_xcb; do
  declare -n settings=$env_name
  try "$env_name display" "$dir" "$no_display" "" "${settings[@]}" -- \
    --output "$dir/live.csv" --record "$dir/rec.mkv"
  try "$env_name display, output only" "$dir" "$no_display" "" "${settings[@]}" -- \
    --output "$dir/live.csv"
  try "$env_name display, recording only" "$dir" "$no_display" "" "${settings[@]}" -- \
    --record "$dir/rec.mkv"
  try "$env_name display, over existing files" "$dir" "$no_display" "$existing" \
    "${settings[@]}" -- --output "$dir/live.csv" --record "$dir/rec.mkv" --overwrite
done
for env_name in offscreen unreachable; do
  declare -n settings=$env_name
  try "$env_name, a recording that cannot be made" "$dir" \
    "cannot write $dir/absent/rec.mkv: No such file or directory" "" "${settings[@]}" -- \
    --output "$dir/live.csv" --record "$dir/absent/rec.mkv"
  try "$env_name, a recording that cannot be made, over an existing output" "$dir" \
    "cannot write $dir/absent/rec.mkv: No such file or directory" "live.csv" "${settings[@]}" \
    -- --output "$dir/live.csv" --record "$dir/absent/rec.mkv"
  if [ -n "$disk" ]; then
    try "$env_name, no room for FILE.json" "$disk" \
      "cannot write $disk/live.csv.json: No space left on device" "" "${settings[@]}" -- \
      --output "$disk/live.csv" --record "$disk/rec.mkv"
  fi
done
echo "starts that fail: one line, status 2, nothing left behind"
