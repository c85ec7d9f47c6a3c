#!/bin/sh
# Installs, starts and uninstalls Lumora-<version>-Setup.exe (scripts/windows-installer.sh) under
# Wine, silently (/S), in a fresh prefix of its own (GUI_BUILD_DIR/wine-installer) on a virtual
# display of its own, and checks:
# - every file of the installed program folder is installed unchanged, with the uninstaller, the Start-menu
#   entry and the Apps & features entry;
# - the installed lumora.exe opens its main window (a screenshot is kept in GUI_BUILD_DIR);
# - uninstalling removes all of that, and keeps the user's preferences (HKCU\Software\Lumora) and
#   pictures;
# - files the user put into the program folder survive the uninstall, with their folders.
#   windows-installer-test.sh [GUI_BUILD_DIR]     (default build-windows-gui)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-build-windows-gui}

script_name=windows-installer-test
# shellcheck source=scripts/script-support.sh
. "$root/scripts/script-support.sh"
for tool in wine wineserver winepath Xvfb openbox xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool not found (make windows-setup, make setup)"
done
build_dir=$(cd "$build_dir" && pwd)
# LUMORA_VERSION and LUMORA_APP_TITLE, as the build configured them.
# shellcheck source=/dev/null # written by the build
. "$build_dir/lumora-version.sh"
version=$LUMORA_VERSION
title=$LUMORA_APP_TITLE
setup="$build_dir/Lumora-$version-Setup.exe"
folder="$build_dir/Lumora"
[ -f "$setup" ] || fail "$setup not found; run scripts/windows-installer.sh $build_dir first"

prefix="$build_dir/wine-installer"
work=$(mktemp -d)
. "$root/scripts/wine-desktop.sh"

app_pid=""
cleanup() {
  set +e
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  wine_desktop_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

started=$(date +%s)
step() { echo "windows-installer-test: [$(($(date +%s) - started)) s] $*"; }

wine_desktop_start "$prefix" "$work"
step "display $DISPLAY; Wine prefix $prefix made"

# What belongs to the user, made before anything is installed: a preference and a picture.
wine reg add 'HKCU\Software\Lumora' /v SDInterval /t REG_DWORD /d 15 /f >/dev/null 2>&1 ||
  fail "could not write HKCU\\Software\\Lumora"
profile=$(winepath -u "$(wine cmd /c 'echo %USERPROFILE%' | tr -d '\r')")
pictures="$profile/Lumora test pictures"
mkdir -p "$pictures"
picture="$root/tests/data/jpeg/good/baseline-420.jpg"
cp "$picture" "$pictures/holiday.jpg"

program="$prefix/drive_c/Program Files/Lumora"
program_win='C:\Program Files\Lumora'
shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Lumora.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumora'
(cd "$folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/ours"
size_kb=$(du -sk --apparent-size "$folder" | cut -f1)

install() {
  step "silent install"
  wine "$setup" /S || fail "the installer exited with status $?"
  wineserver -w
  [ -d "$program" ] || fail "nothing installed into $program"
  for file in lumora.exe lumora-cli.exe Qt6Core.dll platforms/qwindows.dll help/about.html \
    licenses/Qt.txt licenses/common/LGPL-3.txt Uninstall.exe; do
    [ -f "$program/$file" ] || fail "$file not installed"
  done
  while IFS= read -r file; do
    cmp -s "$folder/$file" "$program/$file" || fail "$file not installed or not the same"
  done <"$work/ours"
  (cd "$program" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
  extra=$(LC_ALL=C comm -13 "$work/ours" "$work/installed")
  [ "$extra" = Uninstall.exe ] || fail "installed besides the folder's files: $extra"
  if [ ! -f "$shortcut" ]; then
    fail "no Start-menu entry at $shortcut; .lnk files in the prefix: $(find "$prefix/drive_c" -name '*.lnk')"
  fi
  wine reg query "$uninstall_key" >"$work/key.crlf" 2>/dev/null ||
    fail "no Apps & features key $uninstall_key"
  tr -d '\r' <"$work/key.crlf" >"$work/key"
  while IFS='|' read -r name expected; do
    value=$(sed -n "s/^ *$name  *REG_[A-Z_]*  *//p" "$work/key")
    [ "$value" = "$expected" ] || fail "$name is \"$value\", not \"$expected\""
  done <<EOF
DisplayName|Lumora $version
DisplayVersion|$version
Publisher|Quillan
DisplayIcon|$program_win\\lumora.exe
InstallLocation|$program_win
UninstallString|"$program_win\\Uninstall.exe"
QuietUninstallString|"$program_win\\Uninstall.exe" /S
NoModify|0x1
NoRepair|0x1
EOF
  # In KB: a size in bytes (or in MB) would be a thousand times off.
  estimated=$(sed -n 's/^ *EstimatedSize  *REG_DWORD  *//p' "$work/key")
  estimated=$((${estimated:-0}))
  if [ "$estimated" -lt $((size_kb * 95 / 100)) ] || [ "$estimated" -gt $((size_kb * 105 / 100)) ]; then
    fail "EstimatedSize is $estimated KB; the folder holds $size_kb KB"
  fi
}

# The NSIS uninstaller copies itself to the temporary folder, starts that copy and returns at
# once (so that the copy can delete Uninstall.exe). Run in place with _?= it would wait but could
# not delete itself; so it runs the ordinary way, and wineserver -w waits for the copy.
uninstall() {
  step "silent uninstall"
  wine "$program_win\\Uninstall.exe" /S || fail "the uninstaller exited with status $?"
  wineserver -w
  [ ! -e "$shortcut" ] || fail "the Start-menu entry is still there"
  ! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the Apps & features key is still there"
  wine reg query 'HKCU\Software\Lumora' /v SDInterval 2>/dev/null | tr -d '\r' |
    grep -q "SDInterval  *REG_DWORD  *0xf$" || fail "the preference SDInterval is gone or changed"
  cmp -s "$picture" "$pictures/holiday.jpg" || fail "the user's picture is gone or changed"
}

install
step "Start-menu entry: ${shortcut#"$prefix/"}"

step "starting $program_win\\lumora.exe"
wine "$program_win\\lumora.exe" >"$work/lumora.log" 2>&1 &
app_pid=$!
if ! window=$(wine_window "$title" 60 "$app_pid"); then
  kill -0 "$app_pid" 2>/dev/null || fail "lumora.exe ended without a window: $(cat "$work/lumora.log")"
  fail "no window \"$title\" within 60 s"
fi
sleep 3 # let it paint
screenshot="$build_dir/installer-test-screenshot.png"
import -window root "$screenshot"
step "window \"$title\" is up; screenshot $screenshot"
# Alt+F4 through the window manager, as a user closes it; if the program does not end within
# 10 s, Wine is stopped.
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
closed=""
for _ in $(seq 20); do
  kill -0 "$app_pid" 2>/dev/null || {
    closed=yes
    break
  }
  sleep 0.5
done
if [ -n "$closed" ]; then
  step "lumora.exe closed with Alt+F4"
else
  wineserver -k
  step "lumora.exe did not close with Alt+F4 within 10 s; stopped with wineserver -k"
fi
wait "$app_pid" 2>/dev/null || true
app_pid=""
wineserver -w

uninstall
[ ! -e "$program" ] || fail "the program folder is still there: $(cd "$program" && find .)"

# A reinstall over nothing, then files of the user's in the program folder and in one of its
# sub-folders: they and their folders stay, nothing else does.
install
echo "my notes" >"$program/notes.txt"
echo "<p>mine</p>" >"$program/help/my-notes.html"
uninstall
[ -d "$program" ] || fail "the uninstaller removed the program folder with the user's files in it"
left=$(cd "$program" && find . | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = ". ./help ./help/my-notes.html ./notes.txt " ] ||
  fail "after uninstalling, the program folder holds \"$left\", not just the user's files"

echo "windows-installer-test: passed ($(($(date +%s) - started)) s)"
