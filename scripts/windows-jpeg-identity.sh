#!/bin/sh
# Checks that the Windows build writes the same JPEG bytes as the Linux build for the same input
# and settings, and decodes JPEG to the same pixels:
#   1. libjpeg-turbo itself: the Windows build's cjpeg.exe and djpeg.exe (same source version,
#      built with its NASM SIMD) against Debian's cjpeg and djpeg, with the engine's encoder
#      settings (jpeg_set_defaults, then a quality: 4:2:0, integer DCT, standard Huffman tables);
#   2. the program: lumora-cli.exe against lumora-cli converting the same folder, once both are
#      built (it says so when the Windows one is not built yet).
#   windows-jpeg-identity.sh [WINDOWS_BUILD_DIR] [LINUX_BUILD_DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
windows_dir=$(cd "${1:-build-windows}" && pwd)
linux_dir=${2:-build}
run_windows() { "$root/scripts/windows-wine.sh" "$windows_dir/wine" "$@"; }

script_name=jpeg-identity
# shellcheck source=scripts/script-support.sh
. "$root/scripts/script-support.sh"

jpeg_work=$(find "$windows_dir/deps" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
[ -n "$jpeg_work" ] && [ -f "$jpeg_work/stamp" ] || fail "no Windows libjpeg-turbo; run make windows"
built=$(sed -n 's/^built=//p' "$jpeg_work/stamp")
linux_version=$(dpkg-query -W -f='${source:Version}' libjpeg-turbo-progs 2>/dev/null || true)
[ -n "$linux_version" ] || fail "cjpeg and djpeg missing; install the package libjpeg-turbo-progs"
# The same upstream release is what makes the bytes comparable; Debian revisions only add fixes.
upstream() { echo "${1#*:}" | sed 's/-[^-]*$//'; }
[ "$(upstream "$built")" = "$(upstream "$linux_version")" ] ||
  fail "Windows libjpeg-turbo $built and Linux $linux_version are different releases"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inputs: a photo-sized picture with smooth and busy areas (so that every SIMD path and the
# edge blocks are used), a tiny one, and the conformance BMPs of 24 and 32 bits.
python3 - "$work/photo.ppm" "$work/odd.ppm" <<'EOF'
import random, sys
def write(path, width, height, seed):
    rng = random.Random(seed)
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            noise = rng.randrange(64) if (x // 64 + y // 64) % 2 else 0
            pixels += bytes(((x * 255 // width + noise) % 256, (y * 255 // height) % 256,
                             ((x ^ y) + noise) % 256))
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels))
write(sys.argv[1], 1023, 701, 1)
write(sys.argv[2], 17, 9, 2)
EOF
cp "$root/tests/data/bmpsuite/g/rgb24.bmp" "$root/tests/data/bmpsuite/g/rgb32.bmp" "$work/"

checked=0
for input in "$work/photo.ppm" "$work/odd.ppm" "$work/rgb24.bmp" "$work/rgb32.bmp"; do
  for quality in 50 75 90 100; do
    step="cjpeg -quality $quality $(basename "$input")"
    cjpeg -quality "$quality" -outfile "$work/linux.jpg" "$input" || fail "$step failed on Linux"
    run_windows "$jpeg_work/install/bin/cjpeg.exe" -quality "$quality" -outfile "$work/windows.jpg" \
      "Z:$input" || fail "$step failed on Windows (status $?)"
    cmp -s "$work/linux.jpg" "$work/windows.jpg" ||
      fail "cjpeg -quality $quality $(basename "$input"): Windows and Linux bytes differ"
    checked=$((checked + 1))
  done
done
for input in "$root"/tests/data/jpeg/good/*.jpg; do
  step="djpeg $(basename "$input")"
  djpeg -ppm -outfile "$work/linux.ppm" "$input" || fail "$step failed on Linux"
  run_windows "$jpeg_work/install/bin/djpeg.exe" -ppm -outfile "$work/windows.ppm" "Z:$input" ||
    fail "$step failed on Windows (status $?)"
  cmp -s "$work/linux.ppm" "$work/windows.ppm" ||
    fail "djpeg $(basename "$input"): Windows and Linux pixels differ"
  checked=$((checked + 1))
done
echo "jpeg-identity: libjpeg-turbo $built: $checked encodings and decodings identical on Windows"

linux_cli="$linux_dir/src/cli/lumora-cli"
windows_cli="$windows_dir/src/cli/lumora-cli.exe"
[ -x "$windows_cli" ] || fail "$windows_cli missing: run make windows"
[ -x "$linux_cli" ] || fail "$linux_cli missing: run make build"
mkdir -p "$work/linux" "$work/windows"
for folder in linux windows; do
  cp "$root/tests/data/bmpsuite/g/rgb24.bmp" "$root/tests/data/pngsuite/basn2c08.png" \
    "$root/tests/data/jpeg/good/baseline-420.jpg" "$work/$folder/"
done
"$linux_cli" convert "$work/linux" >/dev/null || fail "lumora-cli convert failed (status $?)"
run_windows "$windows_cli" convert "Z:$work/windows" >/dev/null ||
  fail "lumora-cli.exe convert failed (status $?)"
count=0
# Each run writes into "<its folder's name> Revised".
for linux_jpeg in "$work/linux/linux Revised"/*.jpg; do
  name=$(basename "$linux_jpeg")
  cmp -s "$linux_jpeg" "$work/windows/windows Revised/$name" ||
    fail "lumora-cli: $name differs between Windows and Linux"
  count=$((count + 1))
done
[ "$count" -gt 0 ] || fail "lumora-cli wrote no JPEG to compare"
echo "jpeg-identity: lumora-cli: $count converted pictures identical on Windows"
