#!/bin/sh
# Builds the Windows window program and gathers a folder that runs as it stands on Windows:
# lumora.exe and lumora-cli.exe, the Qt DLLs with the Windows platform and style plugins, the
# MinGW-w64 runtime DLLs they need, and the help pages. The Qt for Windows comes from
# scripts/windows-qt.sh (built once per machine), the other libraries from scripts/windows-deps.sh.
#   windows-gui.sh [BUILD_DIR] [DEPS_BUILD_DIR]     (defaults build-windows-gui, build-windows)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-build-windows-gui}
deps_dir=${2:-build-windows}
jobs=${JOBS:-$(nproc)}
triplet=x86_64-w64-mingw32
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)

qt=$("$root/scripts/windows-qt.sh")
JOBS=$jobs "$root/scripts/windows-deps.sh" "$deps_dir" >&2
deps_dir=$(cd "$deps_dir" && pwd)
cmake -S "$root" --preset windows-gui -B "$build_dir" -DLUMORA_WINDOWS_DEPS="$deps_dir/deps" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DLUMORA_WINDOWS_QT="$qt" \
  -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$multiarch/cmake" >/dev/null
cmake --build "$build_dir" -j "$jobs" --target lumora lumora-cli

folder="$build_dir/Lumora"
rm -rf "$folder"
mkdir -p "$folder/platforms" "$folder/styles"
cp "$build_dir/src/gui/lumora.exe" "$build_dir/src/cli/lumora-cli.exe" "$folder/"
for dll in Qt6Core Qt6Gui Qt6Widgets; do cp "$qt/bin/$dll.dll" "$folder/"; done
cp "$qt/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
# Qt's DLLs link the compiler's runtime and zlib dynamically (the .exe files do not).
gcc_dir=$(dirname "$($triplet-gcc-posix -print-libgcc-file-name)")
for dll in "$gcc_dir/libgcc_s_seh-1.dll" "$gcc_dir/libstdc++-6.dll" \
  "/usr/$triplet/lib/libwinpthread-1.dll" "/usr/$triplet/lib/zlib1.dll"; do
  [ -f "$dll" ] || { echo "windows-gui: $dll missing" >&2; exit 1; }
  cp "$dll" "$folder/"
done
cp -r "$build_dir/help" "$folder/help"
# The folder is what users get: without debug information (the build folder keeps it), which
# would otherwise be most of its size.
find "$folder" -name '*.exe' -o -name '*.dll' | while read -r file; do
  $triplet-strip --strip-debug "$file"
done

# Every DLL that a file of the folder imports is either in the folder or part of Windows.
missing=$(for file in "$folder"/*.exe "$folder"/*.dll "$folder"/*/*.dll; do
  $triplet-objdump -p "$file" | sed -n 's/^\tDLL Name: //p'
done | sort -u | while read -r dll; do
  case "$dll" in api-ms-win-*) continue ;; esac
  [ -f "$folder/$dll" ] && continue
  find "/usr/$triplet/lib" -maxdepth 1 -iname "lib$(basename "$dll" .dll).a" -o \
    -iname "lib$(basename "$dll" .dll | tr 'A-Z' 'a-z').a" | grep -q . || echo "$dll"
done)
if [ -n "$missing" ]; then
  echo "windows-gui: not in the folder and not part of Windows: $missing" >&2
  exit 1
fi
echo "windows-gui: ready: $folder"
