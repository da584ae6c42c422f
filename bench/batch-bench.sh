#!/usr/bin/env bash
# A batch of 32 pictures of 24 MP (JPEG) corrected with one set of marks:
# tintwell-cli with --jobs = cores against --jobs 1 (the speed-up), and the
# same batch through libvips (a per-channel linear map, what a white and
# black point correction is) driven by GNU parallel, one vips per core.
# Whole runs, alternated; prints seconds and ratios.
# Usage: bench/batch-bench.sh [BIN_DIR] [FILES] [ROUNDS]
set -euo pipefail
bin=$(realpath "${1:-build/bin}")
files=${2:-32}
rounds=${3:-1}
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
convert -size 6000x4000 gradient:'#e8d8a0-#403020' -attenuate 0.4 +noise Gaussian -quality 90 "$work/in/scan000.jpg"
for i in $(seq 1 $((files - 1))); do cp "$work/in/scan000.jpg" "$(printf '%s/in/scan%03d.jpg' "$work" "$i")"; done
marks="--white 100,100,400,300 --black 5600,3600,5900,3900"
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
run_ours() { rm -rf "$work/out"; mkdir "$work/out"; "$bin/tintwell-cli" correct $marks --quiet --jobs "$1" "$work"/in/*.jpg --out-dir "$work/out"; }
run_vips() {
  rm -rf "$work/vout"; mkdir "$work/vout"
  ls "$work"/in/*.jpg | parallel -j "$cores" vips linear {} "$work/vout/{/}[Q=75]" -- "'1.1 1.05 1.2'" "'-12 -8 -20'"
}
echo "batch: $files x 6000x4000 JPEG, $cores cores"
for r in $(seq "$rounds"); do
  one=$(seconds run_ours 1)
  all=$(seconds run_ours "$cores")
  vips=$(seconds run_vips)
  printf 'round %d: --jobs 1 %.1f s, --jobs %d %.1f s, vips+parallel %.1f s; speed-up %.2f, ours/vips %.2f\n' \
    "$r" "$one" "$cores" "$all" "$vips" "$(echo "$one / $all" | bc -l)" "$(echo "$all / $vips" | bc -l)"
done
