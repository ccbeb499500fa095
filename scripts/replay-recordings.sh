#!/usr/bin/env bash
# Replays every recording named on standard input (one path a line), one process per
# recording across all cores, into RESULTS/<name>.csv with RESULTS/<name>.csv.json beside it.
# A job log in RESULTS lets an interrupted batch resume: recordings already replayed are not
# replayed again. Further arguments go to every replay (for example --event 30:measure).
#
#   ls recordings/*.mkv | scripts/replay-recordings.sh build/default/app/vantrel-320x240 results
#
# One task of a cluster array job replays one line of the list, with the same command:
#
#   sed -n "${SLURM_ARRAY_TASK_ID}p" list.txt | scripts/replay-recordings.sh PROGRAM results
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 PROGRAM RESULTS [REPLAY OPTIONS...] < recordings.txt" >&2
  exit 2
fi
program=$1
results=$2
shift 2
mkdir -p "$results"

# The log is per task when an array job runs several of these at once.
joblog="$results/joblog${SLURM_ARRAY_TASK_ID:+.$SLURM_ARRAY_TASK_ID}"
exec parallel --will-cite --joblog "$joblog" --resume -q \
  "$program" --headless --no-progress --source {} --output "$results/{/.}.csv" "$@"
