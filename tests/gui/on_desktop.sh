#!/bin/sh
# Runs the window tests that need a real desktop (OnDesktop.*) on a private X server (Xvfb) with
# the openbox window manager, using Qt's xcb platform. Usage: on_desktop.sh TEST_PROGRAM [ARGS]
set -u
program=$1
shift
for tool in Xvfb openbox xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "on_desktop.sh: $tool is missing (make test installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
cleanup() {
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Waits up to 10 s for the command after NAME PID LOG to succeed while process PID lives; shows
# LOG and gives up otherwise.
wait_until() {
  name=$1 pid=$2 log=$3
  shift 3
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "on_desktop.sh: $name did not start" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
}

# Xvfb chooses a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
wait_until Xvfb "$server" "$work/xvfb.log" test -s "$work/display"
DISPLAY=:$(cat "$work/display")
export DISPLAY

# The window manager is ready once it has announced itself on the root window.
wm_announced() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
wait_until openbox "$wm" "$work/openbox.log" wm_announced

QT_QPA_PLATFORM=xcb "$program" --gtest_filter='OnDesktop.*' "$@"
