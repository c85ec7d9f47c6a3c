#!/bin/sh
# The deb-src entries that mirror this machine's Debian deb entries (deb822 .sources files and
# one-line sources.list alike), which the Windows build needs: it builds its libraries and Qt from
# Debian's own source packages.
#
# Usage: deb-src.sh           prints the entries and the commands that add them (changes nothing)
#        deb-src.sh --add     as root, adds them and runs apt-get update (CI's machines do this)
# Either way nothing happens when apt already lists Debian source packages.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
script_name=deb-src
# shellcheck source=scripts/script-support.sh
. "$root/scripts/script-support.sh"

apt-cache showsrc libpng1.6 2>/dev/null | grep -q '^Version:' && exit 0

# Each stanza of a Debian archive becomes the same stanza with Types: deb-src.
stanzas=""
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  stanzas="$stanzas$(awk 'function flush() { if (text != "" && types ~ /(^| )deb( |$)/ && uris ~ /debian/)
                            print text "\n"; text = ""; types = ""; uris = "" }
       /^[ \t]*$/ { flush(); next }
       /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types); $0 = "Types: deb-src" }
       /^URIs:/ { uris = $0 }
       { text = text (text == "" ? "" : "\n") $0 }
       END { flush() }' "$file")"
done
lines=""
if [ -f /etc/apt/sources.list ]; then
  lines=$(sed -n 's/^[ \t]*deb[ \t]\(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list)
fi
[ -n "$stanzas$lines" ] || fail "no Debian deb entry found: add a deb-src entry for each Debian \
archive apt uses, then run apt-get update"

if [ "${1:-}" = "--add" ]; then
  [ "$(id -u)" -eq 0 ] || fail "--add needs root"
  [ -z "$stanzas" ] || printf '%s\n' "$stanzas" >/etc/apt/sources.list.d/lumora-deb-src.sources
  [ -z "$lines" ] || printf '%s\n' "$lines" >/etc/apt/sources.list.d/lumora-deb-src.list
  say "added deb-src entries to /etc/apt/sources.list.d; updating apt's lists"
  apt-get update -q >/dev/null
  exit 0
fi

say "apt lists no Debian source packages, which the Windows build is made from."
if [ -n "$stanzas" ]; then
  say "Add them as root with (the stanzas unindented, as deb822 wants them):"
  say "cat >/etc/apt/sources.list.d/deb-src.sources <<'END'"
  printf '%s\n' "$stanzas" >&2
  say "END"
fi
if [ -n "$lines" ]; then
  say "Add them as root with:"
  printf '%s\n' "$lines" | while IFS= read -r line; do
    say "  echo '$line' >>/etc/apt/sources.list.d/deb-src.list"
  done
fi
say "then run 'apt-get update' (or run $0 --add as root, which does all of this)"
exit 1
