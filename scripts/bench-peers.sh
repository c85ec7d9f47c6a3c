#!/bin/sh
# Times lumora-cli against GraphicsMagick, ImageMagick, vipsthumbnail and a plain djpeg loop on the
# benchmark corpus (whole processes, alternating rounds), and with --more-formats on HEIC, WebP and
# TIFF copies of its first pictures against heif-convert/dwebp + lumora-cli and vipsthumbnail. Installs the missing tools from Debian
# when run as root; otherwise prints the apt-get command and times the tools that are there.
# Usage: scripts/bench-peers.sh [BUILD_DIR] [lumora-bench options, e.g. --rounds 5]
set -e
build=${1:-build}
[ $# -gt 0 ] && shift
here=$(dirname "$0")
"$here/setup.sh" graphicsmagick imagemagick libvips-tools libjpeg-turbo-progs libheif-examples webp \
  libtiff-tools || true
exec "$build/bench/lumora-bench" --peers "$@"
