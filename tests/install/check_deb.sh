#!/bin/sh
# The Debian package on this machine: installs with apt-get, puts Lumora's files in place, converts
# a small folder with the installed lumora-cli, and leaves nothing behind after a purge.
# Changes the system: run as root on a CI machine only. Usage: check_deb.sh BUILD_DIR
set -eu
cd "$(dirname "$0")/../.."
build=$1

set -- "$build"/lumora_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "check_deb: expected exactly one lumora_*.deb in $build (make package)" >&2
  exit 1
fi
deb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
script_name=check_deb
# shellcheck source=scripts/script-support.sh
. scripts/script-support.sh

export DEBIAN_FRONTEND=noninteractive
apt-get install -y "$deb"

# The package's own files (dpkg -L also names shared folders such as /usr/bin).
dpkg -L lumora | while read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done >"$work/files"
for path in /usr/bin/lumora /usr/bin/lumora-cli /usr/share/applications/lumora.desktop \
  /usr/share/metainfo/org.lumora.lumora.metainfo.xml /usr/share/man/man1/lumora-cli.1.gz \
  /usr/share/icons/hicolor/48x48/apps/lumora.png /usr/share/lumora/help/conversion.html; do
  grep -qx "$path" "$work/files" || fail "the package does not install $path"
done
desktop-file-validate /usr/share/applications/lumora.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.lumora.lumora.metainfo.xml

# A conversion by the installed program, from another folder than the source tree.
trip="$work/Trip"
mkdir "$trip"
cp tests/data/jpeg/good/baseline-420.jpg "$trip/harbour.jpg"
cp tests/data/bmpsuite/g/pal8.bmp "$trip/garden.bmp"
cp tests/data/pngsuite/basn2c08.png "$trip/beach.png"
(cd "$work" && /usr/bin/lumora-cli convert Trip --size 800x600 --pdf 2 --pdf-names --zip)
out="$trip/Trip Revised"
for name in harbour garden beach; do
  picture="$out/${name}_800x600.jpg"
  [ -s "$picture" ] || fail "no converted picture $picture"
  head -c 3 "$picture" | od -An -tx1 | grep -q "ff d8 ff" || fail "$picture is not a JPEG file"
done
unzip -t "$out/Lumora.zip"
[ "$(zipinfo -1 "$out/Lumora.zip" | wc -l)" -eq 3 ] || fail "Lumora.zip does not hold 3 pictures"
qpdf --check "$out/Lumora.pdf" >/dev/null
pdfinfo "$out/Lumora.pdf" | grep -q '^Pages: *2$' || fail "Lumora.pdf does not have 2 pages"

apt-get purge -y lumora
if dpkg-query -W -f='${Status}' lumora 2>/dev/null | grep -q "installed"; then
  fail "lumora is still installed after the purge"
fi
left=$(while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <"$work/files")
[ -z "$left" ] || fail "left behind after the purge: $left"
[ ! -e /usr/share/lumora ] || fail "/usr/share/lumora is left behind after the purge"
echo "check_deb: installed, converted with /usr/bin/lumora-cli and purged without a trace"
