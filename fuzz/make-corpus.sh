#!/usr/bin/env bash
# Remakes the peer part of the seed corpus: small files from tiffcp and
# ImageMagick in the variants the reader takes, and a few it refuses. The
# files named ours-* come from our own writer (the writer tests' bitmaps) and
# are kept as they are. Run by hand; the corpus is committed.
set -euo pipefail
cd "$(dirname "$0")"
out=corpus/tiff_read
mkdir -p "$out"
find "$out" -name "*.tif" ! -name "ours-*" -delete
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
C=convert-im6.q16
$C -size 9x7 plasma:fractal -depth 8 -compress none "tiff:$tmp/src.tif"
$C -size 3000x2 gradient:red-blue -depth 8 -compress lzw "tiff:$out/wide-lzw.tif"
n=0
emit() { n=$((n + 1)); cp "$1" "$out/$(printf '%02d' $n)-$2.tif"; }
for opts in "-r 1" "-r 3 -B" "-c packbits -r 2" "-c packbits -B" "-c lzw -r 2" "-c lzw:2 -B" "-c lzw"; do
  tiffcp $opts "$tmp/src.tif" "$tmp/x.tif"; emit "$tmp/x.tif" "tiffcp${opts//[ :]/}"
done
for opts in "-type palette -colors 2" "-type palette -colors 16" "-type palette -colors 100 -compress rle" \
            "-type palette -colors 16 -compress lzw -define tiff:endian=msb" "-monochrome -depth 1" \
            "-colorspace cmyk" "-colorspace cmyk -compress lzw" "-compress lzw -define tiff:predictor=2" \
            "-colorspace gray" "-define tiff:tile-geometry=16x16" "-interlace plane" "-compress zip" \
            "-monochrome -depth 1 -compress group4"; do
  $C "$tmp/src.tif" $opts "tiff:$tmp/x.tif"; emit "$tmp/x.tif" "im${opts//[ :=-]/}"
done
$C "$tmp/src.tif" -monochrome -depth 1 -compress group4 "tiff:$tmp/g4.tif"
tiffcp -c none "$tmp/g4.tif" "$tmp/x.tif"; emit "$tmp/x.tif" "miniswhite"
