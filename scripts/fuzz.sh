#!/bin/bash
# Builds the libFuzzer targets (fuzz/, the main project configured with LUMORA_FUZZ) with clang
# into build-fuzz and runs each one for a bounded time or a fixed number of inputs.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Seeds come from tests/data and are copied into build-fuzz/corpus, which the runs extend; the
# conformance pictures themselves are never written. Exits non-zero when a target fails, after
# printing the path of the input that made it fail. One allocation over 512 MB counts as a
# failure: no input of a few kilobytes that passes the targets' size cap needs that much.
# By hand, each target runs for the given time from a random seed, and the corpus grows from run
# to run. FUZZ_MODE=repeatable (CI) makes the verdict the same on every machine for the same
# commit: each target starts from the seeds alone, with FUZZ_SEED (default 1), and stops after a
# fixed number of inputs (runs_per_target below, about a minute each on a 2-core machine)
# instead of after a time.
# FUZZ_SEED=N alone fixes the seed of the timed runs.
set -u

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(bmp png jpeg names heif webp tiff)
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
data="$root/tests/data"
mode="${FUZZ_MODE:-timed}"

# Inputs per target in the repeatable mode: about a minute each on a 2-core machine.
declare -A runs_per_target=([bmp]=30000 [png]=2000000 [jpeg]=80000 [names]=400000 [heif]=35000
  [webp]=30000 [tiff]=25000)

if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: the time per target must be a whole number of seconds, not '$seconds'" >&2
  exit 2
fi
case "$mode" in
timed) ;;
repeatable) FUZZ_SEED="${FUZZ_SEED:-1}" ;;
*)
  echo "fuzz.sh: FUZZ_MODE must be 'repeatable' or unset, not '$mode'" >&2
  exit 2
  ;;
esac
for tool in clang++ cmake; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz.sh: $tool is missing (Debian: apt-get install clang libclang-rt-14-dev cmake)" >&2
    exit 2
  fi
done

# The fuzz targets are the main project's, configured with LUMORA_FUZZ. A build folder made
# for another source folder (fuzz/ on its own, as in older trees) is configured afresh; the
# corpus in it is kept.
if [ -f "$build/CMakeCache.txt" ] &&
  ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DLUMORA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER=clang || exit 2
fi
build_targets=()
for target in "${targets[@]}"; do
  build_targets+=("fuzz_$target")
done
cmake --build "$build" -j "$(nproc)" --target "${build_targets[@]}" || exit 2

# Copies the seed files into the target's working corpus, which keeps what earlier timed runs
# found; a repeatable run starts from the seeds alone.
seed() {
  local target="$1" corpus="$build/corpus/$1"
  shift
  [ "$mode" = repeatable ] && rm -rf "$corpus"
  mkdir -p "$corpus"
  local dir
  for dir in "$@"; do
    [ -d "$dir" ] || continue
    find "$dir" -type f \( -iname '*.bmp' -o -iname '*.png' -o -iname '*.jpg' -o -iname '*.jpeg' \
      -o -iname '*.txt' -o -iname '*.heic' -o -iname '*.avif' -o -iname '*.webp' \
      -o -iname '*.tif' \) -exec cp -f {} "$corpus/" \;
  done
}

seed bmp "$data/bmpsuite/g" "$data/bmpsuite/q" "$data/bmpsuite/b" "$data/regress/bmp"
seed png "$data/pngsuite" "$data/regress/png"
seed jpeg "$data/jpeg/good" "$data/jpeg/cmyk" "$data/jpeg/orientation" "$data/jpeg/bad" \
  "$data/jpeg/damaged" "$data/regress/jpeg" "$root/fuzz/seeds/jpeg"
seed names "$root/fuzz/seeds/names" "$data/regress/names"

# Small valid HEIC, AVIF, WebP and TIFF files, made from PngSuite pictures by the formats' own
# encoders (make setup installs them): each kind the decoders take a path of their own for.
more_seeds() {
  local out="$build/seeds" png="$data/pngsuite"
  rm -rf "$out"
  mkdir -p "$out/heif" "$out/webp" "$out/tiff"
  (
    set -e
    cd "$out"
    heif-enc -q 50 "$png/basn2c08.png" -o heif/rgb.heic
    heif-enc -q 50 "$png/basn6a08.png" -o heif/alpha.heic
    heif-enc -A -q 50 "$png/basn2c08.png" -o heif/rgb.avif
    cwebp -quiet -q 50 "$png/basn2c08.png" -o webp/lossy.webp
    cwebp -quiet -lossless "$png/basn6a08.png" -o webp/alpha.webp
    img2webp -lossless "$png/basn2c08.png" "$png/basn6a08.png" -o webp/frames.webp
    dwebp -quiet -ppm webp/lossy.webp -o rgb.ppm
    ppm2tiff -c lzw rgb.ppm tiff/lzw.tif
    ppm2tiff -c zip rgb.ppm tiff/deflate.tif
    ppm2tiff -c packbits rgb.ppm tiff/packbits.tif
    ppm2tiff -c jpeg -r 16 rgb.ppm tiff/jpeg.tif
    tiffcp -t -w 16 -l 16 tiff/lzw.tif tiff/tiles.tif
    tiffcp -p separate tiff/lzw.tif tiff/planes.tif
    tiff2bw tiff/lzw.tif tiff/grey.tif
    tiffcp tiff/lzw.tif tiff/grey.tif tiff/pages.tif
  ) >/dev/null 2>&1 || echo "fuzz.sh: some HEIC, AVIF, WebP or TIFF seeds could not be made" >&2
}
case " ${targets[*]} " in
*" heif "* | *" webp "* | *" tiff "*) more_seeds ;;
esac
seed heif "$build/seeds/heif"
seed webp "$build/seeds/webp"
seed tiff "$build/seeds/tiff"

# Leaks that Debian's libraries leave behind inside themselves are not the targets' failures.
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# One target: runs it, then prints its figures and any failure. Returns 1 on a failure.
run_target() {
  local target=$1
  local binary="$build/fuzz/fuzz_$target" # fuzz/ of the main project
  if [ ! -x "$binary" ]; then
    echo "fuzz.sh: no fuzz target '$target'" >&2
    return 1
  fi
  local artifacts="$build/artifacts/$target"
  mkdir -p "$artifacts"
  rm -f "$artifacts"/*
  local log="$build/fuzz_$target.log"
  local dict=()
  [ -f "$root/fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
  local seed_option=()
  [ -n "${FUZZ_SEED:-}" ] && seed_option=(-seed="$FUZZ_SEED")
  local bound=(-max_total_time="$seconds") launch=()
  if [ "$mode" = repeatable ]; then
    # -reload=0: the corpus folder is not reread on a timer, which would make the inputs tried
    # depend on the machine's speed. Without address randomisation, the compared values that
    # libFuzzer feeds back into its mutations (pointers among them) are the same in every run.
    bound=(-runs="${runs_per_target[$target]}" -reload=0)
    launch=(setarch "$(uname -m)" --addr-no-randomize)
  fi
  "${launch[@]}" "$binary" "$build/corpus/$target" "${dict[@]}" "${seed_option[@]}" "${bound[@]}" \
    -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" >"$log" 2>&1
  local rc=$?
  local report="$build/fuzz_$target.report"
  {
    echo "== fuzz_$target (log: $log)"
    # The last status line: executions, coverage, corpus size and speed.
    grep -E '^#[0-9]+' "$log" | tail -n 1
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log"
    # crash-, leak-, timeout- and oom- files are failures; slow-unit- files are only noted.
    shopt -s nullglob
    local found=("$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-*)
    local slow=("$artifacts"/slow-unit-*)
    shopt -u nullglob
    local file
    for file in "${slow[@]}"; do
      echo "  slow input (over 10 s): $file"
    done
    if [ $rc -ne 0 ] || [ ${#found[@]} -gt 0 ]; then
      echo "fuzz_$target FAILED (exit $rc). Summary:"
      grep -E 'ERROR: |SUMMARY: |fuzz check failed|runtime error|uncaught exception' "$log" | head -n 5
      for file in "${found[@]}"; do
        echo "  input: $file"
        # A small input in full, so that a log from another machine is enough to reproduce it.
        [ "$(stat -c %s "$file")" -le 4096 ] && echo "  base64: $(base64 -w 0 "$file")"
      done
      echo "  reproduce: $binary <input>"
      echo FAILED >"$report.status"
    else
      echo ok >"$report.status"
    fi
  } >"$report"
}

# The targets run FUZZ_JOBS at a time (each fuzzer uses one core).
jobs=${FUZZ_JOBS:-$(nproc)}
running=0
for target in "${targets[@]}"; do
  rm -f "$build/fuzz_$target.report" "$build/fuzz_$target.report.status"
  if [ "$mode" = repeatable ]; then
    echo "== starting fuzz_$target for ${runs_per_target[$target]} inputs, seed $FUZZ_SEED"
  else
    echo "== starting fuzz_$target for ${seconds}s"
  fi
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

# The reports, the failed ones last, so that the end of a long log names what failed.
failed=()
for target in "${targets[@]}"; do
  report="$build/fuzz_$target.report"
  if [ "$(cat "$report.status" 2>/dev/null)" = ok ]; then
    cat "$report"
  else
    failed+=("$target")
  fi
done
for target in "${failed[@]}"; do
  report="$build/fuzz_$target.report"
  if [ -f "$report" ]; then
    cat "$report"
  else
    echo "fuzz_$target did not run" >&2
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]}"
  exit 1
fi
