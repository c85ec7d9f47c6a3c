# shellcheck shell=sh
# Sourced by the scripts that drive Lumora's windows under Wine (windows-gui-test.sh,
# windows-installer-test.sh): a private X server with openbox, a fresh Wine prefix on it, and the
# wait for a window. The sourcing script has sourced script-support.sh first.
#
#   wine_desktop_start PREFIX LOG_DIR   a fresh prefix at PREFIX (exported as WINEPREFIX) on a new
#                                       display (exported as DISPLAY)
#   wine_desktop_stop                   ends Wine, openbox and the X server (for the exit trap)
#   wine_window TITLE SECONDS [PID]     prints the id of the newest visible window titled exactly
#                                       TITLE; fails after SECONDS, or at once when process PID
#                                       has ended

unset WAYLAND_DISPLAY

wine_desktop_stop() {
  wineserver -k 2>/dev/null || true
  [ -n "${wine_desktop_wm:-}" ] && kill "$wine_desktop_wm" 2>/dev/null
  [ -n "${wine_desktop_server:-}" ] && kill "$wine_desktop_server" 2>/dev/null
  wait 2>/dev/null || true
}

wine_desktop_start() {
  wine_use_prefix "$1"
  rm -rf "$WINEPREFIX"
  mkdir -p "$2"
  # Xvfb picks a free display itself and writes its number to the descriptor given.
  rm -f "$2/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$2/display" 2>"$2/xvfb.log" &
  wine_desktop_server=$!
  tries=0
  until [ -s "$2/display" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || fail "Xvfb did not start (see $2/xvfb.log)"
    sleep 0.1
  done
  DISPLAY=":$(cat "$2/display")"
  export DISPLAY
  openbox --sm-disable >"$2/openbox.log" 2>&1 &
  wine_desktop_wm=$!
  wine_make_prefix
}

wine_window() {
  waited=0
  while :; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1) || true
    [ -n "$id" ] && {
      echo "$id"
      return 0
    }
    if [ -n "${3:-}" ] && ! kill -0 "$3" 2>/dev/null; then
      return 1
    fi
    waited=$((waited + 1))
    [ "$waited" -le "$(($2 * 5))" ] || return 1
    sleep 0.2
  done
}
