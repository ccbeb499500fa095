#!/usr/bin/env bash
# Replays every recording named on standard input (one path a line), one process per
# recording across all cores, into RESULTS/<name>.csv with RESULTS/<name>.csv.json beside it.
# Further arguments go to every replay (for example --event 30:measure); a recording's own
# events file (<recording>.events, as --record writes it) is replayed with it.
#
#   ls recordings/*.mkv | scripts/replay-recordings.sh build/default/app/vantrel-320x240 results
#
# Run again, it resumes: a recording whose replay ended (its settings file says exit status 0
# or 2) is not replayed again, whatever its place in the list. RESULTS keeps the program and
# the options of its results (RESULTS/options); a run with others is refused, so that one folder
# never mixes results of different options. Every error line starts with its recording's path.
#
# One task of a cluster array job replays one line of the list, with the same command:
#
#   sed -n "${SLURM_ARRAY_TASK_ID}p" list.txt | scripts/replay-recordings.sh PROGRAM results
set -euo pipefail

# One recording (run by parallel): its error lines carry its name.
if [ "${1:-}" = "--replay-one" ]; then
  program=$2 results=$3 recording=$4
  shift 4
  name=$(basename "$recording")
  own=()
  [ -f "$recording.events" ] && own=(--events "$recording.events")
  status=0
  { "$program" --headless --no-progress --source "$recording" --output "$results/${name%.*}.csv" \
    "$@" "${own[@]}" 2>&1 1>&3 3>&- |
    while IFS= read -r line; do printf '%s: %s\n' "$recording" "$line"; done >&2; } 3>&1 ||
    status=${PIPESTATUS[0]}
  exit "$status"
fi

if [ $# -lt 2 ]; then
  echo "usage: $0 PROGRAM RESULTS [REPLAY OPTIONS...] < recordings.txt" >&2
  exit 2
fi
program=$1
results=$2
shift 2
mkdir -p "$results"

# The program and options of the folder's results, one a line.
options=$(printf '%s\n' "$(basename "$program")" "$@")
if [ -f "$results/options" ]; then
  if [ "$(cat "$results/options")" != "$options" ]; then
    echo "$0: $results holds results of other options ($(paste -sd ' ' "$results/options")," \
      "not $(paste -sd ' ' <<< "$options")): use another folder, or empty this one to replay" \
      "everything again" >&2
    exit 2
  fi
else
  printf '%s\n' "$options" > "$results/options"
fi

# What still needs replaying; two recordings of one name would share their results.
declare -A seen=()
pending=()
while IFS= read -r recording; do
  [ -n "$recording" ] || continue
  name=$(basename "$recording")
  name=${name%.*}
  if [ -n "${seen[$name]:-}" ] && [ "${seen[$name]}" != "$recording" ]; then
    echo "$recording: its results would overwrite those of ${seen[$name]} ($results/$name.csv)" >&2
    exit 2
  fi
  seen[$name]=$recording
  if grep -qE '"exit_status": (0|2),?$' "$results/$name.csv.json" 2>/dev/null; then
    continue
  fi
  pending+=("$recording")
done

[ ${#pending[@]} -gt 0 ] || exit 0
# The log is per task when an array job runs several of these at once.
joblog="$results/joblog${SLURM_ARRAY_TASK_ID:+.$SLURM_ARRAY_TASK_ID}"
printf '%s\n' "${pending[@]}" |
  parallel --will-cite --joblog "$joblog" -q "$0" --replay-one "$program" "$results" {} "$@"
