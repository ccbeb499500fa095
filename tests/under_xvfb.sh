#!/usr/bin/env bash
# Runs COMMAND ARGUMENTS... on an Xvfb display of its own, started by tests/xvfb_display.sh
# (ready before the command starts) and ended after it; the command's exit status. Exit 77
# (skipped) when Xvfb or xdpyinfo is missing.
# Usage: under_xvfb.sh COMMAND ARGUMENTS...
set -u
source "$(dirname "$0")/xvfb_display.sh"
if missing=$(xvfb_tools_missing); then echo "$missing is not installed: skipped"; exit 77; fi
folder=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$folder"' EXIT
start_xvfb "$folder" || exit 1
status=0
"$@" || status=$?
exit "$status"
