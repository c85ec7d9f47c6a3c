#!/bin/sh
# Tests the Windows window program under Wine, on a private X server (Xvfb) with openbox, in a
# fresh Wine prefix of its own (make test-windows-gui, after make windows-gui):
#   1. the window tests offscreen;
#   2. the tests that need the Windows platform on a display (the AutoPlay answer, minimizing
#      during a run, the dialogs' frames and places, and the fit of every window with the fonts
#      and frames of the Windows platform);
#   3. lumora.exe started from the installed program folder shows its main window (screenshot);
#   4. AutoPlay end to end: a drive letter mapped to a card folder, of the type Wine reports as
#      removable, beside an empty one (a reader's slot without a card); a program standing in
#      for the shell sends "QueryCancelAutoPlay" to the foreground window and gets 1; the question comes up, "Yes" opens the import wizard on that
#      drive, Start moves the card's pictures into time groups, and the registry holds the
#      preferences directly under HKEY_CURRENT_USER\Software\Lumora;
#   5. with a card in the empty slot too, the one-device message and no wizard.
# Screenshots and the card's import are kept in BUILD_DIR/gui-test.
#   windows-gui-test.sh [BUILD_DIR]      (default build-windows-gui)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-build-windows-gui}" && pwd)
folder=$build_dir/Lumora
out=$build_dir/gui-test
# LUMORA_APP_TITLE, as the build configured it.
# shellcheck source=/dev/null # written by the build
. "$build_dir/lumora-version.sh"
title=$LUMORA_APP_TITLE
script_name=windows-gui-test
# shellcheck source=scripts/script-support.sh
. "$root/scripts/script-support.sh"

[ -f "$folder/lumora.exe" ] || fail "$folder/lumora.exe is missing; run make windows-gui first"
for tool in wine Xvfb openbox xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (make windows-gui-setup installs it)"
done
qt=$("$root/scripts/windows-qt.sh")
cmake --build "$build_dir" --target test_gui autoplay_query >/dev/null

rm -rf "$out"
. "$root/scripts/wine-desktop.sh"
trap wine_desktop_stop EXIT
trap 'exit 130' INT TERM
start=$(date +%s)
wine_desktop_start "$build_dir/wine-gui-test" "$out"

# The card: three pictures in a camera folder, taken 10:00, 10:05 and 11:00.
card=$out/card
mkdir -p "$card/DCIM/100TEST"
n=0
for moment in "2024-05-04 10:00" "2024-05-04 10:05" "2024-05-04 11:00"; do
  n=$((n + 1))
  cp "$root/tests/data/jpeg/good/baseline-420.jpg" "$card/DCIM/100TEST/IMG_000$n.JPG"
  touch -d "$moment" "$card/DCIM/100TEST/IMG_000$n.JPG"
done
# Drive R: is the card, of the type that Wine reports as removable ("floppy"); the drive
# manager reads the types when the wine server starts.
ln -s "$card" "$WINEPREFIX/dosdevices/r:"
wine reg add 'HKLM\Software\Wine\Drives' /v 'r:' /d floppy /f >/dev/null
# Drive Q: is an empty slot of the same reader: removable, without media, so not ready.
ln -s "$out/no-card" "$WINEPREFIX/dosdevices/q:"
wine reg add 'HKLM\Software\Wine\Drives' /v 'q:' /d floppy /f >/dev/null
# An earlier visit left the interval as text (as another program might); the destination is set.
dest=$out/imported
dest_windows="Z:$(windows_path "$dest")"
wine reg add 'HKCU\Software\Lumora' /v SDInterval /t REG_SZ /d 15 /f >/dev/null
wine reg add 'HKCU\Software\Lumora' /v SDDefault /t REG_SZ /d "$dest_windows" /f >/dev/null
# Web pages open with the shell's "open" verb of their type; here that verb writes down what it
# was given (a fresh prefix has no browser, and no type for ".html" as Windows has).
opened=$out/opened.txt
opened_windows="Z:$(windows_path "$opened")"
wine reg add 'HKCR\.html' /ve /d htmlfile /f >/dev/null
wine reg add 'HKCR\htmlfile\shell\open\command' /ve /f \
  /d "C:\\windows\\system32\\cmd.exe /c echo %1> \"$opened_windows\"" >/dev/null
wineserver --kill
wineserver --wait
say "Wine prefix ready in $(($(date +%s) - start)) s"

runtime="Z:$qt/bin;Z:$(dirname "$($mingw_triplet-gcc-posix -print-libgcc-file-name)");Z:/usr/$mingw_triplet/lib"
tests=$(windows_path "$build_dir/tests")
# 1. Wine keeps QT_* variables of Linux away from Windows programs: the platform is set inside.
# Qt's offscreen platform on Windows reads fonts from one folder only, and without one it draws
# every character as a square box twice as wide as a letter: it gets the fonts the Linux runs use.
say "window tests, offscreen"
fonts=$(windows_path /usr/share/fonts/truetype/dejavu)
(unset DISPLAY && WINEPATH="$runtime" wine cmd /c \
  "set QT_QPA_PLATFORM=offscreen&& set QT_QPA_FONTDIR=Z:$fonts&& Z:$tests\\test_gui.exe --gtest_brief=1") ||
  fail "window tests (offscreen)"
# The Wine session started without a display keeps to it: a new one for the display.
wineserver --kill
wineserver --wait
# 2.
say "window tests on the display"
WINEPATH="$runtime" wine "$build_dir/tests/test_gui.exe" --gtest_filter='AutoPlayQuery.*:OnDesktop.*:Fit.*' \
  --gtest_brief=1 || fail "window tests on the display"

shot() { import -window root "$out/$1.png"; }

# 3.
say "starting lumora.exe"
(cd "$folder" && exec wine lumora.exe) >"$out/lumora.log" 2>&1 &
main=$(wine_window "$title" 60) || fail "the main window did not appear"
sleep 2
shot main-window
say "main window shown (screenshot $out/main-window.png)"

# The link "Video Instructions for Lumora - First Part" at the bottom left of the maximized
# window opens the help page beside lumora.exe.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" 540 $((HEIGHT - 26)) click 1
waited=0
until [ -s "$opened" ]; do
  waited=$((waited + 1))
  [ "$waited" -le 50 ] || { shot no-link; fail "the link opened nothing"; }
  sleep 0.2
done
page=$(tr -d '\r' <"$opened" | sed 's/ *$//')
expected="$(windows_path "$folder")\\help\\conversion.html"
case "$page" in
*"$expected"*) say "the link opened $page" ;;
*) fail "the link opened \"$page\", not the help page $expected" ;;
esac

# The shell's part: the main window in front gets "QueryCancelAutoPlay" and must answer 1.
query_autoplay() {
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  sleep 1
  answer=$(wine "$build_dir/tests/autoplay_query.exe") || fail "AutoPlay query: ${answer:-no answer}"
  answer=$(printf '%s' "$answer" | tr -d '\r') # the console's line end
  [ "$answer" = "$title: 1" ] || fail "AutoPlay query answered: $answer"
  say "AutoPlay query answered: $answer"
}
# Waits for a message box after the drive check: it has the main window's title too.
wait_for_box() {
  waited=0
  until [ "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | wc -l)" -ge 2 ]; do
    waited=$((waited + 1))
    [ "$waited" -le 100 ] || { shot "no-$1"; fail "no $1 after the AutoPlay query"; }
    sleep 0.2
  done
  sleep 1
}

# 4.
query_autoplay
wait_for_box question
shot question
xdotool key alt+y # "Yes" ("No" is the default button)
wine_window "$title - Import Wizard" 20 >/dev/null || { shot no-wizard; fail "no import wizard"; }
sleep 2
shot wizard
xdotool key Return # "Start", which has the focus after the scan
waited=0
until [ "$(find "$dest" -type f 2>/dev/null | wc -l)" -ge 3 ] &&
  [ -z "$(find "$card" -type f)" ]; do
  waited=$((waited + 1))
  [ "$waited" -le 100 ] || { shot no-import; fail "the card was not imported into $dest"; }
  sleep 0.2
done
sleep 1
shot import-finished
xdotool key Return # "Ok" of the progress window
waited=0
while xdotool search --onlyvisible --name "^$title - Import Wizard\$" >/dev/null 2>&1; do
  waited=$((waited + 1))
  [ "$waited" -le 50 ] || { shot wizard-stays; fail "the wizard did not close"; }
  sleep 0.2
done
shot after-import

# The run folder holds two groups: 10:00 and 10:05 together, 11:00 alone (15 minutes apart).
groups=$(find "$dest" -mindepth 2 -maxdepth 2 -type d | wc -l)
[ "$groups" = 2 ] || fail "expected 2 groups in $dest, found $groups: $(find "$dest")"
[ -z "$(find "$card" -type f)" ] || fail "pictures left on the card"

# 5. A card in the other slot too: two ready removable drives give the one-device message, and
# no wizard follows its "OK".
mkdir "$out/no-card"
query_autoplay
wait_for_box one-device-message
shot one-device-message
xdotool key Return
sleep 2
if xdotool search --onlyvisible --name "^$title - Import Wizard\$" >/dev/null 2>&1; then
  shot wizard-for-two
  fail "the wizard opened with two cards in"
fi
[ "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | wc -l)" = 1 ] ||
  { shot message-stays; fail "the one-device message did not close"; }
say "two ready drives: the one-device message, no wizard"

registry=$(wine reg query 'HKCU\Software\Lumora' | tr -d '\r')
printf '%s\n' "$registry"
printf '%s\n' "$registry" | grep -Eq 'SDInterval[[:space:]]+REG_DWORD[[:space:]]+0xf$' ||
  fail "SDInterval is not the DWORD 15"
printf '%s\n' "$registry" | grep -Fq "SDDefault    REG_SZ    $dest_windows" || fail "SDDefault is not $dest_windows"
if wine reg query 'HKCU\Software\Lumora\Lumora' >/dev/null 2>&1; then
  fail "a sub-key Software\\Lumora\\Lumora was written"
fi
say "passed in $(($(date +%s) - start)) s (screenshots in $out)"
