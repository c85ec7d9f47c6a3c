#!/bin/sh
# Builds the Windows window program and installs its program folder, which runs as it stands on
# Windows: what it holds is said once, by the build's install rules
# (cmake/windows-program-folder.cmake). The Qt for Windows comes from scripts/windows-qt.sh (built
# once per machine), the other libraries from scripts/windows-deps.sh.
#   windows-gui.sh [BUILD_DIR] [DEPS_BUILD_DIR]     (defaults build-windows-gui, build-windows)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-build-windows-gui}
deps_dir=${2:-build-windows}
jobs=${JOBS:-$(nproc)}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
script_name=windows-gui
# shellcheck source=scripts/script-support.sh
. "$root/scripts/script-support.sh"

qt=$("$root/scripts/windows-qt.sh")
JOBS=$jobs "$root/scripts/windows-deps.sh" "$deps_dir" >&2
deps_dir=$(cd "$deps_dir" && pwd)
cmake -S "$root" --preset windows-gui -B "$build_dir" -DLUMORA_WINDOWS_DEPS="$deps_dir/deps" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DLUMORA_WINDOWS_QT="$qt" \
  -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$multiarch/cmake" >/dev/null
cmake --build "$build_dir" -j "$jobs" --target lumora lumora-cli

# Without debug information (the build folder keeps it), which would otherwise be most of its size.
folder="$build_dir/Lumora"
rm -rf "$folder"
cmake --install "$build_dir" --prefix "$folder" --strip >/dev/null

# Every DLL that a file of the folder imports is either in the folder or part of Windows (a
# Windows DLL is one that MinGW-w64 has an import library for).
missing=$(find "$folder" -name '*.exe' -o -name '*.dll' | while read -r file; do
  $mingw_triplet-objdump -p "$file" | sed -n 's/^\tDLL Name: //p'
done | sort -u | while read -r dll; do
  case "$dll" in api-ms-win-*) continue ;; esac
  [ -f "$folder/$dll" ] && continue
  find "/usr/$mingw_triplet/lib" -maxdepth 1 -iname "lib$(basename "$dll" .dll).a" -o \
    -iname "lib$(basename "$dll" .dll | tr '[:upper:]' '[:lower:]').a" | grep -q . || echo "$dll"
done)
[ -z "$missing" ] || fail "not in the folder and not part of Windows: $missing"
say "ready: $folder"
