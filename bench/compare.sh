#!/usr/bin/env bash
# JPEG and geometry against the tools people use instead, in one run, on a
# 24-megapixel picture (6000 x 4000). Prints medians and ratios (ours / theirs;
# below 1 means we are faster).
#   bench/compare.sh [BUILD_DIR]     (default: build; RUNS=5)
# ImageMagick runs as convert-im6.q16 with one thread, vips with one thread.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
cli="$bin/tintwell-cli"
runs=${RUNS:-5}
export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 VIPS_CONCURRENCY=1
dir=$(mktemp -d -p "${TMPDIR:-/tmp}" tintwell-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT

# The picture: a blurred plasma, photo-like for the codecs; made once and kept.
cache=${TMPDIR:-/tmp}/tintwell-bench-cache
mkdir -p "$cache"
if [ ! -f "$cache/big.bmp" ]; then
  echo "making the 24-megapixel test picture (once)..."
  convert-im6.q16 -size 6000x4000 plasma:fractal -seed 7 -blur 0x1 -type TrueColor "bmp3:$cache/big.bmp.tmp"
  mv "$cache/big.bmp.tmp" "$cache/big.bmp"
fi
cp "$cache/big.bmp" "$dir/big.bmp"
cd "$dir"
cjpeg -quality 75 -dct int -baseline -outfile big.jpg big.bmp
convert-im6.q16 big.bmp big.ppm
vips copy big.bmp big.v

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timeit() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
measure() { for _ in $(seq "$runs"); do timeit "$@"; done | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }'; }
row() { printf '%-34s %7s ms\n' "$1" "$2"; }

echo "== JPEG, whole processes (file in page cache), median of $runs"
t_dj=$(measure djpeg -dct int -ppm -outfile /dev/null big.jpg)
t_dec=$(measure "$bin/jpeg_io" decode big.jpg)
t_cj=$(measure cjpeg -quality 75 -dct int -baseline -outfile cj.jpg big.ppm)
t_enc=$(measure "$bin/jpeg_io" encode big.bmp ours.jpg 75)
cmp -s cj.jpg ours.jpg && same="identical files" || same="files differ (density)"
row "djpeg -dct int -ppm" "$t_dj"; row "ReadJpegFile (jpeg_io decode)" "$t_dec"
row "cjpeg -quality 75 -dct int" "$t_cj"; row "WriteJpegFile (jpeg_io encode)" "$t_enc"
echo "decode ours/djpeg: $(ratio "$t_dec" "$t_dj")   encode ours/cjpeg: $(ratio "$t_enc" "$t_cj")  (target <= 1.1; $same)"
# The codec call alone (jpeg_io's own clock): without process start and, for
# encoding, without reading the BMP into memory first.
inner() { for _ in $(seq "$runs"); do "$bin/jpeg_io" "$@" 2>&1 >/dev/null | sed -n 's/.*: \([0-9.]*\) ms.*/\1/p'; done | median; }
c_dec=$(inner decode big.jpg)
c_enc=$(inner encode big.bmp ours.jpg 75)
echo "codec call alone: decode $c_dec ms ($(ratio "$c_dec" "$t_dj") x djpeg), encode $c_enc ms ($(ratio "$c_enc" "$t_cj") x cjpeg)"

echo
echo "== Geometry end to end, uncompressed files (ours BMP, ImageMagick BMP, vips .v), one thread"
geo() {  # label, our arguments, ImageMagick arguments, vips command
  local t_ours t_im t_vips
  t_ours=$(measure "$cli" $2 big.bmp -o out.bmp --quiet)
  t_im=$(measure convert-im6.q16 big.bmp $3 bmp3:im.bmp)
  t_vips=$(measure sh -c "$4")
  printf '%-12s ours %6s ms  ImageMagick %6s ms  vips %6s ms  ours/IM %s  ours/vips %s\n' "$1" "$t_ours" "$t_im" \
    "$t_vips" "$(ratio "$t_ours" "$t_im")" "$(ratio "$t_ours" "$t_vips")"
}
geo "rotate 90" "rotate 90" "-rotate 90" "vips rot big.v vips.v d90"
geo "rotate 180" "rotate 180" "-rotate 180" "vips rot big.v vips.v d180"
geo "rotate 270" "rotate 270" "-rotate 270" "vips rot big.v vips.v d270"
geo "resize 1/2" "resize 3000x2000" "-filter point -resize 3000x2000!" "vips resize big.v vips.v 0.5 --kernel nearest"
geo "resize 7/6" "resize 7000x4667" "-filter point -resize 7000x4667!" "vips resize big.v vips.v 1.16667 --kernel nearest"
geo "cut" "cut 500,500,5500,3500" "-crop 5000x3000+500+500 +repage" "vips extract_area big.v vips.v 500 500 5000 3000"
t_cp=$(measure sh -c "cat big.bmp > copy.bmp")
row "cat big.bmp > copy (file copy)" "$t_cp"

echo
echo "== Kernels in memory (Google Benchmark): memcpy against rotate and cut"
"$bin/geometry_kernels" --benchmark_filter='Memcpy|Rotate|Cut|Resize' --benchmark_format=csv 2>/dev/null |
  awk -F, 'NR > 1 { gsub(/"/, "", $1); t[$1] = $3; print }
    END {
      m = t["BM_Memcpy/real_time"]; f = t["BM_MemcpyFresh/real_time"]
      printf "rotate 90:  %.0f Mpixel/s (target >= 500)\n", 24000 / t["BM_Rotate/0/real_time"]
      printf "rotate 270: %.0f Mpixel/s (target >= 500)\n", 24000 / t["BM_Rotate/2/real_time"]
      printf "rotate 180 / memcpy: %.2f (into a new block: %.2f)  (target <= 1.5)\n", t["BM_Rotate/1/real_time"] / m, t["BM_Rotate/1/real_time"] / f
      printf "cut / memcpy:        %.2f (into a new block: %.2f)  (target <= 1.5)\n", t["BM_Cut/real_time"] / m, t["BM_Cut/real_time"] / f
    }' | grep -v '^BM_\|^name'

echo
echo "== Peak memory of tintwell-cli (picture: 72 MB of pixels)"
peak() {  # label, arguments...
  local label=$1; shift
  /usr/bin/time -f %M -o rss.txt "$cli" "$@" --quiet >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  awk -v l="$label" -v kb="$(cat rss.txt)" 'BEGIN { printf "%-34s %6.0f MB  = %.2f x the picture\n", l, kb / 1024, kb * 1024 / 72000000 }'
}
peak "convert big.jpg -o out.bmp" convert big.jpg -o out.bmp
peak "rotate 90 big.bmp -o out.jpg" rotate 90 big.bmp -o out.jpg
peak "cut big.jpg -o out.bmp" cut 0,0,6000,4000 big.jpg -o out.bmp

# The colour correction end to end: read the JPEG, correct, write an
# uncompressed TIFF; against vips applying a lookup table the same way.
if "$cli" correct --help >/dev/null 2>&1; then
  echo
  echo "== correct end to end (JPEG in, uncompressed TIFF out), one thread"
  vips identity lut.v
  marks="--white 100,100,400,300 --black 5000,3000,5300,3200 --yes --background usual"
  t_ours=$(measure "$cli" correct $marks big.jpg -o corrected.tif --quiet)
  t_vips=$(measure vips maplut big.jpg maplut.tif lut.v)
  printf '%-34s %7s ms\n%-34s %7s ms\n' "tintwell-cli correct" "$t_ours" "vips maplut" "$t_vips"
  echo "correct / vips maplut: $(ratio "$t_ours" "$t_vips") (target <= 1.2)"
  peak "correct big.jpg -o out.tif" correct $marks big.jpg -o out.tif
  echo "(target: at most twice the picture plus 10 %, 2.20 x)"
fi
