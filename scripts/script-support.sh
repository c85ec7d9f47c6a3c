# shellcheck shell=sh
# What Lumora's build and test scripts share. A script sets script_name, then sources this file:
#   script_name=windows-gui; . "$root/scripts/script-support.sh"
# shellcheck disable=SC2154 # script_name is the sourcing script's

# Messages go to standard error: the standard output of some scripts is their result. printf,
# not echo: dash's echo would read the "\" of Windows paths as escapes.
say() { printf '%s: %s\n' "$script_name" "$*" >&2; }
fail() {
  say "$*"
  exit 1
}

# The Windows target of the cross build (as in cmake/mingw-w64-x86_64.cmake).
# shellcheck disable=SC2034 # for the sourcing scripts
mingw_triplet=x86_64-w64-mingw32

# The Windows form of a Linux path, without the drive (Wine shows "/" as Z:).
# shellcheck disable=SC1003 # '\\' is one backslash, not an escaped quote
windows_path() { printf '%s' "$1" | tr '/' '\\'; }

# Wine, the same way for every script: its own messages off, no offer to download Mono or Gecko,
# and nothing that the programs register in the prefix (file types, Start-menu entries) reaches
# the Linux desktop's menus.
wine_use_prefix() {
  WINEPREFIX=$1
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}
# Makes the prefix that wine_use_prefix chose and waits until its server has settled.
wine_make_prefix() {
  mkdir -p "$WINEPREFIX"
  wine wineboot --init >/dev/null 2>&1
  wineserver --wait
}
