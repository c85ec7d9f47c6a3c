#!/bin/sh
# Runs a Windows program under Wine in a prefix of its own:
#   windows-wine.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# The prefix is made on first use (wineboot once; a lock keeps parallel tests from making it
# twice). Wine's own messages are off, so the output is the program's; its exit code is the
# program's. No display is needed for console programs.
set -eu
if [ "$#" -lt 2 ]; then
  echo "usage: windows-wine.sh PREFIX PROGRAM.exe [ARGUMENTS...]" >&2
  exit 2
fi
# Wine wants an absolute prefix.
mkdir -p "$(dirname "$1")"
prefix=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
command -v wine >/dev/null 2>&1 || {
  echo "windows-wine: wine not found; install the package wine64" >&2
  exit 1
}
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No Mono or Gecko: the console programs need neither, and Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$prefix/.ready" ]; then
  (
    flock 9
    if [ ! -f "$prefix/.ready" ]; then
      wine wineboot --init >/dev/null 2>&1
      wineserver --wait
      touch "$prefix/.ready"
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
