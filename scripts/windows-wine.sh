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
script_name=windows-wine
# shellcheck source=scripts/script-support.sh
. "$(dirname "$0")/script-support.sh"
command -v wine >/dev/null 2>&1 || fail "wine not found; install the package wine64"
wine_use_prefix "$prefix"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$prefix/.ready" ]; then
  (
    flock 9
    if [ ! -f "$prefix/.ready" ]; then
      wine_make_prefix
      touch "$prefix/.ready"
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
