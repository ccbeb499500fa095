#!/usr/bin/env bash
# The cluster recipe of scripts/replay-recordings.sh on a real one-node Slurm: starts munge and
# the Slurm daemons (as root, everything under a temporary folder), runs the recipe as an array
# job with one task per recording (sbatch --array ... --wait), and checks that every CSV and
# settings file is byte for byte what the same script writes on this machine alone.
# Skips (exit 77) when not root, when Slurm or munge is not installed, or when the daemons do
# not come up, saying which.
# Arguments: PROGRAM BATCH_SCRIPT WIDTH HEIGHT
set -euo pipefail
. "$(dirname "$0")/test_recordings.sh"
program=$(realpath "$1") batch=$(realpath "$2") width=$3 height=$4
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "the daemons are started as root"
for tool in munged slurmctld slurmd sbatch sinfo parallel gst-launch-1.0; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh)"
done

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# Logs of the daemons, for a skip or a failure.
logs() { tail -n 5 "$work"/*.log 2>/dev/null || true; }

# munge, on a socket of its own.
mkdir -p "$work/munge"
chmod 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/key" bs=1024 count=1 status=none
chmod 400 "$work/munge/key"
munged --force --key-file="$work/munge/key" --socket="$work/munge/socket" \
  --pid-file="$work/munge/pid" --seed-file="$work/munge/seed" --log-file="$work/munge.log" \
  --foreground 2> "$work/munged.stderr" &
pids+=($!)

# Slurm: one node (this machine) in one partition, no accounting, no cgroups; ports from the
# process id, so that two runs do not meet.
node=$(hostname -s)
port=$((20000 + $$ % 20000))
mkdir -p "$work/state" "$work/spool"
export SLURM_CONF="$work/slurm.conf"
cat > "$SLURM_CONF" <<CONF
ClusterName=vantreltest
SlurmctldHost=$node(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
MpiDefault=none
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=batch Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF

for _ in $(seq 50); do [ -S "$work/munge/socket" ] && break; sleep 0.1; done
[ -S "$work/munge/socket" ] || { logs; skip "munged did not start"; }
slurmctld -D -i -f "$SLURM_CONF" 2> "$work/slurmctld.stderr" &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$node" 2> "$work/slurmd.stderr" &
pids+=($!)
up=false
for _ in $(seq 60); do
  state=$(sinfo -h -n "$node" -o %T 2>/dev/null || true)
  [ "$state" = idle ] && { up=true; break; }
  sleep 0.5
done
$up || { logs; skip "the Slurm daemons did not come up (node state: '${state:-none}')"; }

# Three small recordings, replayed on this machine and on the cluster.
mkdir "$work/recordings"
make_test_recordings "$work/recordings" "$width" "$height"
ls "$work"/recordings/*.mkv > "$work/list.txt"
"$batch" "$program" "$work/local" --event 3:measure < "$work/list.txt"

# The recipe, as the task of an array job: one line of the list per task.
cat > "$work/task.sh" <<TASK
#!/usr/bin/env bash
sed -n "\${SLURM_ARRAY_TASK_ID}p" "$work/list.txt" | "$batch" "$program" "$work/cluster" --event 3:measure
TASK
chmod +x "$work/task.sh"
sbatch --array=1-3 --wait --chdir="$work" --output="$work/task-%a.out" "$work/task.sh" \
  > "$work/sbatch.out" 2>&1 || fail "sbatch: $(cat "$work/sbatch.out"; cat "$work"/task-*.out; logs)"

for pattern in 0 11 18; do
  for file in "pattern$pattern.csv" "pattern$pattern.csv.json"; do
    [ -f "$work/cluster/$file" ] || fail "the array job wrote no $file: $(cat "$work"/task-*.out)"
    cmp -s "$work/local/$file" "$work/cluster/$file" ||
      fail "$file differs: $(diff "$work/local/$file" "$work/cluster/$file" | head -5)"
  done
done
# One job log per task, each with its one recording.
for task in 1 2 3; do
  [ "$(wc -l < "$work/cluster/joblog.$task")" -eq 2 ] || fail "joblog.$task"
done
echo "array job of 3 tasks on a one-node Slurm: the same CSV and settings as the local batch"
