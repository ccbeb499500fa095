#!/usr/bin/env bash
# The replay's progress line: shown and cleared on a terminal, never in a pipe, and the two
# options override the choice. Argument: PROGRAM
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
replay="$program --headless --source test --frames 40 --output $work/track.csv"

# On a terminal (script gives the command one): the line, ending blanked by a carriage return.
script -qec "$replay" /dev/null > "$work/terminal.txt"
grep -q "40/40 frames" "$work/terminal.txt" || fail "no progress line on a terminal"
[ "$(tail -c 1 "$work/terminal.txt" | od -An -c | tr -d ' ')" = '\r' ] ||
  fail "the progress line is not cleared at the end"
[ "$(wc -l < "$work/terminal.txt")" -eq 0 ] || fail "the progress line is not rewritten in place"
script -qec "$replay --no-progress" /dev/null > "$work/quiet.txt"
[ ! -s "$work/quiet.txt" ] || fail "--no-progress printed: $(cat -A "$work/quiet.txt")"

# Into a pipe: nothing on stderr, unless asked for.
$replay 2>&1 >/dev/null | cat > "$work/pipe.txt"
[ ! -s "$work/pipe.txt" ] || fail "progress in a pipe: $(cat -A "$work/pipe.txt")"
$replay --progress 2>&1 >/dev/null | cat > "$work/asked.txt"
grep -q "40/40 frames" "$work/asked.txt" || fail "--progress printed nothing into a pipe"
[ "$(tail -n +2 "$work/track.csv" | wc -l)" -eq 40 ] || fail "rows missing"
echo "progress on a terminal only"
