#!/usr/bin/env bash
# Our TIFF library (through the program's binding) against libtiff's tiffcp
# on a 50-megapixel 24-bit image, in one run:
#   1. uncompressed: read and write (tiff_tool copy) vs tiffcp -c none
#   2. LZW: read an LZW file and write LZW vs tiffcp -c lzw on the same file
#   3. peak memory of a whole-image read against the image's own bytes
# Times are the best of $RUNS runs; ratios below 1.0 mean ours is faster.
# Usage: bench/tiff_vs_tiffcp.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$build/bin/tiff_tool"
runs=${RUNS:-3}
width=${WIDTH:-8660}
height=${HEIGHT:-5774}
[ -x "$tool" ] || { echo "build $tool first (ninja -C $build tiff_tool TIFF)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" make "$work/plain.tif" "$width" "$height"
tiffcp -c lzw "$work/plain.tif" "$work/lzw.tif"
"$tool" make "$work/tiny.tif" 1 1
echo "image: ${width} x ${height} 24-bit ($(stat -c %s "$work/plain.tif") bytes uncompressed, $(stat -c %s "$work/lzw.tif") bytes LZW)"

# Best wall time (s) and peak resident memory (KB) of a command.
best() {
  local t m bt=999999 bm=0
  for _ in $(seq "$runs"); do
    read -r t m < <( { /usr/bin/time -f "%e %M" "$@" >/dev/null 2>/dev/null; } 2>&1 | tail -1)
    if awk "BEGIN{exit !($t < $bt)}"; then bt=$t; fi
    if [ "$m" -gt "$bm" ]; then bm=$m; fi
  done
  echo "$bt $bm"
}
ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }

read -r ours_plain ours_plain_mem < <(best "$tool" copy "$work/plain.tif" "$work/o1.tif")
read -r cp_plain cp_plain_mem < <(best tiffcp -c none "$work/plain.tif" "$work/t1.tif")
read -r ours_lzw ours_lzw_mem < <(best "$tool" copy "$work/lzw.tif" "$work/o2.tif" lzw)
read -r cp_lzw cp_lzw_mem < <(best tiffcp -c lzw "$work/lzw.tif" "$work/t2.tif")
echo "phases of ours (uncompressed): $("$tool" copy "$work/plain.tif" "$work/o1.tif")"
echo "phases of ours (LZW):          $("$tool" copy "$work/lzw.tif" "$work/o2.tif" lzw)"
printf "%-34s %8s %8s %7s\n" "work" "ours s" "tiffcp s" "ratio"
printf "%-34s %8s %8s %7s\n" "uncompressed read + write" "$ours_plain" "$cp_plain" "$(ratio "$ours_plain" "$cp_plain")"
printf "%-34s %8s %8s %7s\n" "LZW read + LZW write" "$ours_lzw" "$cp_lzw" "$(ratio "$ours_lzw" "$cp_lzw")"
# Both copies decode to the same pixels.
tiffcmp "$work/o2.tif" "$work/t2.tif" >/dev/null && echo "LZW outputs: same pixels (tiffcmp)"

read -r _ base_mem < <(best "$tool" read "$work/tiny.tif")
read -r _ read_mem < <(best "$tool" read "$work/plain.tif")
image_kb=$(( ($(stat -c %s "$work/plain.tif") + 1023) / 1024 ))
extra=$(( read_mem - base_mem - image_kb ))
echo "whole-image read: peak ${read_mem} KB, process baseline ${base_mem} KB, image ~${image_kb} KB: ${extra} KB beyond the image (target <= 1024 KB)"
echo "peak memory of the copies: ours ${ours_plain_mem} KB / ${ours_lzw_mem} KB, tiffcp ${cp_plain_mem} KB / ${cp_lzw_mem} KB"
