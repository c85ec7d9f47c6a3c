#!/bin/sh
# Runs the Windows test programs of a cross build under Wine and says how long the Wine set-up
# and the tests took. The Wine prefix is the build folder's own (BUILD_DIR/wine), made on first
# use; WINDOWS_FRESH_PREFIX=1 makes it anew.
#   windows-test.sh [BUILD_DIR] [JOBS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-build-windows}" && pwd)
jobs=${2:-$(nproc)}
prefix="$build_dir/wine"

if [ "${WINDOWS_FRESH_PREFIX:-0}" = 1 ]; then rm -rf "$prefix" "$prefix.lock"; fi

# Ends the prefix's wineserver however the tests end, so nothing is left running.
trap 'WINEPREFIX="$prefix" wineserver --kill 2>/dev/null || true' EXIT

start=$(date +%s)
"$root/scripts/windows-wine.sh" "$prefix" cmd /c exit 0
ready=$(date +%s)
status=0
(cd "$build_dir" && ctest --output-on-failure -j "$jobs") || status=$?
done_at=$(date +%s)
echo "test-windows: Wine set-up $((ready - start)) s, tests $((done_at - ready)) s"
exit "$status"
