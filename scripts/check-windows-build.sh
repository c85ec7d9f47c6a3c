#!/bin/sh
# Compiles the Qt-free parts that have a Windows side (the file layer, paths, removable drives,
# mount table, drive check) and the import modules, built only on the file layer, with the MinGW-w64
# cross compiler, so that the Windows code stays warning-free and buildable. The Linux and POSIX
# backends (*_linux.cpp, *_posix.cpp) are left out, as CMake leaves them out on Windows.
# Needs the Debian package g++-mingw-w64-x86-64.
set -eu

cd "$(dirname "$0")/.."
CXX=${MINGW_CXX:-x86_64-w64-mingw32-g++}

if ! command -v "$CXX" >/dev/null 2>&1; then
  echo "check-windows-build: $CXX not found; install the package g++-mingw-w64-x86-64." >&2
  exit 1
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

status=0
for source in src/core/media/*.cpp src/core/common/paths.cpp src/core/common/file_system*.cpp \
  src/core/common/utf16_windows.cpp src/core/import/*.cpp src/core/ffolder/*.cpp; do
  case "$source" in *_linux.cpp | *_posix.cpp) continue ;; esac
  object="$out/$(echo "$source" | tr / _).o"
  if ! "$CXX" -std=c++20 -Wall -Wextra -Wpedantic -Werror -I src/core -c "$source" -o "$object"
  then
    echo "check-windows-build: $source does not compile for Windows" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "check-windows-build: Windows sources compile cleanly"
exit "$status"
