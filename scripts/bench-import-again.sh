#!/bin/sh
# What "lumora-cli import --skip-imported" costs when a card is imported a second time: a card of
# 1,000 pictures (random bytes, 100 to 900 KB each, about 500 MB) is copied once into a
# destination that also holds 9,000 older files of the same size range (sparse files, so that the
# sizes meet as they do among real JPEGs without filling the disk), and then imported again with
# and without the option. Figures only: it asserts nothing. The scratch folder is removed at the
# end.
# Usage: scripts/bench-import-again.sh [BUILD_DIR] [SCRATCH_DIR]
set -e
build=${1:-build}
cli=$(realpath "$build/src/cli/lumora-cli")
scratch=${2:-$build/bench/import-again}
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(realpath "$scratch")
trap 'rm -rf "$scratch"' EXIT
card="$scratch/card"
dest="$scratch/photos"

python3 - "$card" "$dest" <<'EOF'
import os, random, sys
card, dest = sys.argv[1], sys.argv[2]
rng = random.Random(26)
for i in range(1000):
    folder = os.path.join(card, "DCIM", "%03dCAMERA" % (100 + i // 250))
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "IMG_%04d.JPG" % (i + 1))
    with open(path, "wb") as out:
        out.write(rng.randbytes(rng.randint(100_000, 900_000)))
    os.utime(path, (1300000000 + i * 20, 1300000000 + i * 20))
for i in range(9000):
    folder = os.path.join(dest, "older", "%04d" % (2000 + i // 1000), "%02d" % (i // 100 % 10))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "DSC_%05d.JPG" % i), "wb") as out:
        out.truncate(rng.randint(100_000, 900_000))
EOF

# Runs lumora-cli with the given arguments; prints the wall time, the peak memory and how many
# pictures the log names as already imported.
timed() {
  label=$1
  shift
  /usr/bin/time -f "%e %M" -o "$scratch/time" "$cli" import "$@" >"$scratch/log" 2>/dev/null
  set -- $(cat "$scratch/time")
  printf '%-58s %7.2f s %7d KB  already imported: %s\n' "$label" "$1" "$2" \
    "$(grep -c ' - already imported$' "$scratch/log" || true)"
}

sync
timed "first import (copy) into 9,000 files" "$card" "$dest" --copy --interval 0
echo "destination: $(find "$dest" -type f | wc -l) files"
timed "again, without --skip-imported (copies everything again)" "$card" "$dest" --copy \
  --interval 0
rm -rf "$(ls -d "$dest"/20* | tail -n 1)"
timed "again, --skip-imported (copy)" "$card" "$dest" --copy --skip-imported
mkdir -p "$scratch/one/DCIM"
head -c 300000 /dev/urandom >"$scratch/one/DCIM/NEW.JPG"
timed "one new picture, --skip-imported (the index alone)" "$scratch/one" "$dest" --copy \
  --skip-imported
cp -a "$card" "$scratch/card2"
timed "again, --skip-imported --move (each file read back)" "$scratch/card2" "$dest" --move \
  --skip-imported
echo "card left after the move: $(find "$scratch/card2" -type f | wc -l) files"
cp -a "$card" "$scratch/card3"
timed "for comparison: --move without --skip-imported" "$scratch/card3" "$dest" --move
