# Sourced by the tests that need an X display of their own.
#
# start_xvfb FOLDER: starts Xvfb on a display it picks itself (-displayfd: two tests started at
# once never pick the same one, as xvfb-run -a can) and returns once the server accepts
# connections, however loaded the machine; exports DISPLAY and sets xvfb_pid. Returns 1, with
# Xvfb's log, when it did not come up within two minutes. -noreset: the server would otherwise
# reset whenever its last client goes (the readiness check itself), and a program that connects
# during the reset cannot open the display.
# stop_xvfb: ends it (also from an EXIT trap; nothing when none runs).
# xvfb_tools_missing: prints the first tool missing (Xvfb, xdpyinfo), for a skip.
xvfb_pid=

xvfb_tools_missing() {
  local tool
  for tool in Xvfb xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "$tool"; return 0; }
  done
  return 1
}

start_xvfb() {
  local folder=$1 number=""
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$folder/xvfb-display" \
    >"$folder/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1200); do
    kill -0 "$xvfb_pid" 2>/dev/null || break
    # The number is whole once its line ends.
    if [ -z "$number" ] && [ "$(wc -l <"$folder/xvfb-display")" -ge 1 ]; then
      number=$(head -n 1 "$folder/xvfb-display")
    fi
    if [ -n "$number" ] && xdpyinfo -display ":$number" >/dev/null 2>&1; then
      export DISPLAY=":$number"
      return 0
    fi
    sleep 0.1
  done
  echo "Xvfb did not come up: $(cat "$folder/xvfb.log")" >&2
  stop_xvfb
  return 1
}

stop_xvfb() {
  [ -n "$xvfb_pid" ] || return 0
  kill -KILL "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}
