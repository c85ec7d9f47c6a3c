#!/bin/sh
# Builds Qt 6 (Core, Gui, Widgets, Test, the Windows platform plugin and the Windows style) for
# x86_64-w64-mingw32 from Debian's own qt6-base source package, of the version the Linux build
# uses, with the Linux Qt's host tools (moc, rcc, uic). The result is shared by every checkout of
# the machine: it is installed under the user's cache folder, keyed by the version and the flags,
# and marked done by a stamp, so it is built once per machine (about an hour on 2 cores).
#
# Usage: windows-qt.sh            prints the installed Qt's prefix (building it when missing)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs=${JOBS:-$(nproc)}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)

script_name=windows-qt
# shellcheck source=scripts/script-support.sh
. "$root/scripts/script-support.sh"

version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null) ||
  fail "qt6-base-dev is not installed; run make build first"
[ -n "$version" ] || fail "qt6-base-dev is not installed; run make build first"

# What Lumora does not use is left out; two switches are needed with Debian's source: its
# repacked source has no wintab header (tablet events off), and with OpenGL off the dynamic GL
# loader must be off too.
flags="-DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_tabletevent=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF
  -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF"
key=$(printf '%s\n%s\n' "$version" "$flags" | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/lumora
prefix="$cache/qt6-windows-$(echo "${version#*:}" | tr '+~' '__')-$key"

if [ -f "$prefix/stamp" ]; then
  echo "$prefix"
  exit 0
fi

for tool in x86_64-w64-mingw32-g++-posix cmake ninja dpkg-source; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool not found; run make windows-setup"
done
[ -d "/usr/lib/$multiarch/cmake/Qt6CoreTools" ] || fail "the Linux Qt host tools are missing"

# The work folder is kept until Qt is installed: a build that was stopped (the machine shut down,
# Ctrl-C) goes on where it stopped instead of starting the hour again.
work="$cache/qt6-windows-work-$key"
start=$(date +%s)
if [ -f "$work/configured" ]; then
  say "going on with the build begun earlier in $work"
else
  rm -rf "$work" && mkdir -p "$work"
  say "fetching qt6-base $version (Debian's source, patches applied)"
  (cd "$work" && apt-get source -q "qt6-base=$version" >apt-source.log 2>&1) ||
    fail "apt-get source qt6-base=$version failed; see $work/apt-source.log (apt needs deb-src entries: make windows prints them)"
  source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base*' | head -n 1)
  [ -n "$source_dir" ] || fail "apt-get source unpacked nothing"
  say "configuring (log: $work/configure.log)"
  # shellcheck disable=SC2086 # the flags are separate words
  cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$multiarch/cmake" \
    $flags >"$work/configure.log" 2>&1 || fail "configuring Qt failed; see $work/configure.log"
  touch "$work/configured"
fi
say "building with $jobs jobs (log: $work/build.log)"
cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 ||
  fail "building Qt failed; see $work/build.log"
cmake --install "$work/build" >"$work/install.log" 2>&1 ||
  fail "installing Qt failed; see $work/install.log"
printf 'version=%s\nseconds=%s\n' "$version" "$(($(date +%s) - start))" >"$prefix/stamp"
rm -rf "$work"
say "Qt for Windows ready in $(($(date +%s) - start)) s: $prefix"
echo "$prefix"
