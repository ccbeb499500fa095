#!/usr/bin/env bash
# The windows' program recording into a FIFO that its reader never reads: on closing, the
# recording is given up on after a bounded wait instead of holding the program, and it is
# said on stderr and in FILE.json, with exit status 1.
# Arguments: PROGRAM
set -uo pipefail
program=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
mkdir -m 0700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

mkfifo "$work/rec.fifo"
exec 4<>"$work/rec.fifo"  # a reader that never reads (the program does not get it)
"$program" --source test --record "$work/rec.fifo" --output "$work/out.csv" \
  2>"$work/errors.txt" 4<&- &
pid=$!
# Until the FIFO is nearly full (it holds 64 KiB): from then on the encoder's writes wait for ever.
held() {
  python3 -c 'import fcntl, os, struct, sys, termios
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
print(struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"0000"))[0])' "$work/rec.fifo"
}
for _ in $(seq 300); do [ "$(held)" -ge 49152 ] && break; sleep 0.1; done
[ "$(held)" -ge 49152 ] || fail "the FIFO did not fill up: $(cat "$work/errors.txt")"
kill -TERM "$pid"
# Far less than the minute it once waited, and well past the three seconds it waits now.
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program is still finishing after 30 s"
status=0
wait "$pid" || status=$?
pid=
exec 4<&-
[ "$status" -eq 1 ] || fail "exit status $status, not 1: $(cat "$work/errors.txt")"
name=$(basename "$program")
grep -qx "$name: the recording $work/rec.fifo is incomplete: the encoder or the output took nothing more within 3 s" \
  "$work/errors.txt" || fail "not said on stderr: $(cat "$work/errors.txt")"
grep -q "\"failure\": \"the recording $work/rec.fifo is incomplete: " "$work/out.csv.json" ||
  fail "FILE.json does not say it: $(cat "$work/out.csv.json")"
grep -q '"exit_status": 1' "$work/out.csv.json" || fail "FILE.json's status: $(cat "$work/out.csv.json")"
echo "a stalled FIFO: the recording given up on, said on stderr and in FILE.json, status 1"
