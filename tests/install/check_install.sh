#!/bin/sh
# An installation into a scratch DESTDIR holds exactly Lumora's files, its desktop data validate
# as a whole, and the installed programs start from there, also after the whole installation was
# moved: the window program finds its files relative to its own location.
# Usage: check_install.sh BUILD_DIR HELP_PAGE_PROBE
set -e
build=$1
probe=$2
# Canonical, as the programs see their own location.
scratch=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root

DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; exit 1; }

# Every file, and nothing else (no libraries, build tools or test programs).
sizes="16 22 24 32 48 64 128 256"
{
  echo usr/bin/lumora
  echo usr/bin/lumora-cli
  echo usr/share/applications/lumora.desktop
  echo usr/share/metainfo/org.lumora.lumora.metainfo.xml
  echo usr/share/man/man1/lumora-cli.1.gz
  for page in about conversion import; do echo "usr/share/lumora/help/$page.html"; done
  for size in $sizes; do echo "usr/share/icons/hicolor/${size}x$size/apps/lumora.png"; done
} | sort >"$scratch/expected"
(cd "$root" && find . -type f -o -type l) | sed 's#^\./##' | sort >"$scratch/actual"
if ! diff -u "$scratch/expected" "$scratch/actual"; then
  echo "the installed files differ from the expected ones (- expected, + installed)" >&2
  exit 1
fi

# Each icon is a PNG of the size its folder names.
for size in $sizes; do
  python3 - "$root/usr/share/icons/hicolor/${size}x$size/apps/lumora.png" "$size" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(24)
size = int(sys.argv[2])
if data[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", data[16:24]) != (size, size):
    sys.exit(f"{sys.argv[1]}: not a {size}x{size} PNG")
PY
done

# The man page unpacks and formats without complaints.
gzip -t "$root/usr/share/man/man1/lumora-cli.1.gz"
if command -v groff >/dev/null 2>&1; then
  complaints=$(gzip -dc "$root/usr/share/man/man1/lumora-cli.1.gz" |
    groff -man -Tutf8 -ww -z 2>&1)
  if [ -n "$complaints" ]; then
    echo "$complaints" >&2
    exit 1
  fi
fi

# The metainfo, the desktop entry it launches and the icon belong together.
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate-tree --no-net "$root/usr"
fi

# The programs start from the installed tree, with a clean home so that nothing of the user's is
# read or written.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_CACHE_HOME="$scratch/home/.cache" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# Every installed file that shows the version shows the project's one version, as the build
# configured it (LUMORA_VERSION).
# shellcheck source=/dev/null # written by the build
. "$build/lumora-version.sh"
version=$("$root/usr/bin/lumora-cli" --version)
[ "$version" = "lumora-cli $LUMORA_VERSION" ] ||
  { echo "unexpected version line: $version" >&2; exit 1; }
gzip -dc "$root/usr/share/man/man1/lumora-cli.1.gz" | head -n 1 | grep -qF "\"Lumora $LUMORA_VERSION\"" ||
  { echo "the man page does not show version $LUMORA_VERSION" >&2; exit 1; }
grep -qF "<release version=\"$LUMORA_VERSION\"" "$root/usr/share/metainfo/org.lumora.lumora.metainfo.xml" ||
  { echo "the AppStream data do not list release $LUMORA_VERSION" >&2; exit 1; }
grep -qF "<h1>Lumora $LUMORA_VERSION</h1>" "$root/usr/share/lumora/help/about.html" ||
  { echo "the About page does not show version $LUMORA_VERSION" >&2; exit 1; }

# The help pages the links open, as the probe resolves them from where it lies: $1 the probe,
# $2 the folder the pages must come from.
check_pages() {
  "$1" >"$scratch/pages"
  printf '%s\n' "$2/conversion.html" "$2/import.html" "$2/about.html" >"$scratch/expected_pages"
  if ! diff -u "$scratch/expected_pages" "$scratch/pages"; then
    echo "$1 opens the help pages from the wrong place (- expected, + opened)" >&2
    exit 1
  fi
  for page in conversion import about; do
    [ -s "$2/$page.html" ] || { echo "$2/$page.html is missing or empty" >&2; exit 1; }
  done
}
# Installed: the pages of the data folder, also after the installation was moved as a whole.
cp "$probe" "$root/usr/bin/help_page_probe"
check_pages "$root/usr/bin/help_page_probe" "$root/usr/share/lumora/help"
mv "$root/usr" "$scratch/moved"
check_pages "$scratch/moved/bin/help_page_probe" "$scratch/moved/share/lumora/help"
# From the build folder: copies written into the per-user cache.
check_pages "$probe" "$XDG_CACHE_HOME/Lumora/help"

QT_QPA_PLATFORM=offscreen "$scratch/moved/bin/lumora" --screenshot "$scratch/shot.png"
python3 - "$scratch/shot.png" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(24)
if data[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", data[16:24]) != (1024, 747):
    sys.exit("the installed window program did not save a 1024x747 PNG")
PY
echo "installed tree complete; lumora-cli, lumora and the help pages work from it"
