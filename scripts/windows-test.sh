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

# Wine takes the Windows time zone from TZ when its wineserver starts: each zone gets a fresh one.
# LUMORA_TEST_ZONE tells the tests which zone is in force (tests/support/time_zone.h).
in_zone() {
  WINEPREFIX="$prefix" wineserver --kill 2>/dev/null || true
  WINEPREFIX="$prefix" wineserver --wait 2>/dev/null || true
  zone=$1
  shift
  TZ=$zone LUMORA_TEST_ZONE=$zone "$@"
}

start=$(date +%s)
"$root/scripts/windows-wine.sh" "$prefix" cmd /c exit 0
ready=$(date +%s)
status=0
(cd "$build_dir" && in_zone UTC ctest --output-on-failure -j "$jobs") || status=$?

# The local-time rules (the repeated and the skipped hour, DOS times) and the import's kept times
# in zones with daylight-saving time, on the Windows time-zone code.
zone_tests="test_import:LocalTimeInZone.*:ImportRun.CopiesKeepTheMoment*
test_zip:ZipWriterTest.StoresLocalLastWriteTimeInDosForm"
for zone in Europe/Berlin America/New_York; do
  echo "test-windows: local times in $zone"
  for entry in $zone_tests; do
    program=$build_dir/tests/${entry%%:*}.exe
    [ -f "$program" ] || continue
    in_zone "$zone" "$root/scripts/windows-wine.sh" "$prefix" "$program" \
      --gtest_filter="${entry#*:}" --gtest_brief=1 || status=1
  done
done
done_at=$(date +%s)
echo "test-windows: Wine set-up $((ready - start)) s, tests $((done_at - ready)) s"
exit "$status"
