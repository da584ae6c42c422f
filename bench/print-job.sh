#!/usr/bin/env bash
# Start to document ready for a 24 MP picture: our job (lossless PDF, Qt's
# PDF output, no queue) against tiff2pdf -z on the same picture as TIFF, in
# the same run, alternated; medians of three. Also the memory the job adds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert-im6.q16 -size 4000x6000 gradient:navy-orange -rotate 90 -depth 8 -type TrueColor -compress none "tiff:$tmp/picture.tif"
ours=() peer=()
for i in 1 2 3; do
  rm -f "$tmp"/job*.pdf
  line=$(QT_QPA_PLATFORM=offscreen CUPS_SERVER=/nonexistent "$build/bin/print_tour" --job "$tmp")
  echo "$line"
  ours+=("$(echo "$line" | sed -E 's/.* in ([0-9]+) ms.*/\1/')")
  start=$(date +%s%N)
  tiff2pdf -z -o "$tmp/peer.pdf" "$tmp/picture.tif"
  peer+=("$(( ($(date +%s%N) - start) / 1000000 ))")
done
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
o=$(median "${ours[@]}"); p=$(median "${peer[@]}")
echo "median: ours $o ms, tiff2pdf -z $p ms, ratio $(echo "scale=2; $o / $p" | bc)"
