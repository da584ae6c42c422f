#!/usr/bin/env bash
# Our TIFF library (through the program's binding) against libtiff's tiffcp
# on a 50-megapixel 24-bit image, in one run:
#   1. uncompressed: read and write (tiff_tool copy) vs tiffcp -c none
#   2. LZW: read an LZW file and write LZW vs tiffcp -c lzw on the same file
#   3. peak memory of a whole-image read against the image's own bytes
# Times are the best of $RUNS runs (default 5), wall clock and CPU (user +
# system); ratios below 1.0 mean ours is faster.
# Usage: bench/tiff_vs_tiffcp.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$build/bin/tiff_tool"
runs=${RUNS:-5}
width=${WIDTH:-8660}
height=${HEIGHT:-5774}
[ -x "$tool" ] || { echo "build $tool first (ninja -C $build tiff_tool TIFF)"; exit 1; }
# Files in memory (tmpfs) when there is one, so that the disk's write-back
# does not decide the times; TMPDIR chooses another place.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" make "$work/plain.tif" "$width" "$height"
tiffcp -c lzw "$work/plain.tif" "$work/lzw.tif"
"$tool" make "$work/tiny.tif" 1 1
echo "files in $work"
echo "image: ${width} x ${height} 24-bit ($(stat -c %s "$work/plain.tif") bytes uncompressed, $(stat -c %s "$work/lzw.tif") bytes LZW)"

# One run of a command: wall seconds, CPU seconds (user + system), peak
# resident memory (KB).
measure() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>&1
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$work/time.txt"
}
ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
# Ours and tiffcp alternate, so that both see the same machine; the best of
# $runs runs of each counts.
compare() {
  local name=$1 ours_cmd=$2 peer_cmd=$3 w c m bw1=999 bc1=999 bw2=999 bc2=999 m1=0 m2=0
  for _ in $(seq "$runs"); do
    read -r w c m < <(measure $ours_cmd)
    bw1=$(awk "BEGIN{print ($w < $bw1) ? $w : $bw1}"); bc1=$(awk "BEGIN{print ($c < $bc1) ? $c : $bc1}"); m1=$m
    read -r w c m < <(measure $peer_cmd)
    bw2=$(awk "BEGIN{print ($w < $bw2) ? $w : $bw2}"); bc2=$(awk "BEGIN{print ($c < $bc2) ? $c : $bc2}"); m2=$m
  done
  printf "%-28s %7s %7s %6s   %7s %7s %6s   %8s %8s\n" "$name" "$bw1" "$bw2" "$(ratio "$bw1" "$bw2")" \
    "$bc1" "$bc2" "$(ratio "$bc1" "$bc2")" "$m1" "$m2"
}

printf "%-28s %7s %7s %6s   %7s %7s %6s   %8s %8s\n" "work (best of $runs)" "wall" "tiffcp" "ratio" "cpu" "tiffcp" "ratio" \
  "peak KB" "tiffcp"
compare "uncompressed read + write" "$tool copy $work/plain.tif $work/o1.tif" "tiffcp -c none $work/plain.tif $work/t1.tif"
compare "LZW read + LZW write" "$tool copy $work/lzw.tif $work/o2.tif lzw" "tiffcp -c lzw $work/lzw.tif $work/t2.tif"
echo "phases of ours (uncompressed): $("$tool" copy "$work/plain.tif" "$work/o1.tif")"
echo "phases of ours (LZW):          $("$tool" copy "$work/lzw.tif" "$work/o2.tif" lzw)"
# Both copies decode to the same pixels.
tiffcmp "$work/o1.tif" "$work/t1.tif" >/dev/null && tiffcmp "$work/o2.tif" "$work/t2.tif" >/dev/null &&
  echo "outputs of ours and tiffcp: same pixels (tiffcmp), uncompressed and LZW"

read -r _ _ base_mem < <(measure "$tool" read "$work/tiny.tif")
read -r _ _ read_mem < <(measure "$tool" read "$work/plain.tif")
image_kb=$(( (height * ((width * 3 + 3) / 4 * 4) + 1023) / 1024 ))
extra=$(( read_mem - base_mem - image_kb ))
echo "whole-image read: peak ${read_mem} KB, process baseline ${base_mem} KB, image ${image_kb} KB: ${extra} KB beyond the image (target <= 1024 KB)"
echo "load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
