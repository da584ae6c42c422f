#!/usr/bin/env bash
# Reading and writing a 100-megapixel BMP against copying the same file,
# in one run. Prints the median of several runs and the ratios.
# Usage: bench/bmp_vs_copy.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build}/bin/bmp_io
dir=$(mktemp -d -p "${TMPDIR:-/tmp}" tintwell-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT
runs=${RUNS:-5}

"$bin" write "$dir/big.bmp" 10000 10000 2>/dev/null   # 100 megapixels, 300 MB
ls -l "$dir/big.bmp" | awk '{printf "file: %.0f MB\n", $5/1e6}'

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timeit() {  # prints milliseconds of one run of "$@"
  local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 ))
}
measure() { for _ in $(seq "$runs"); do timeit "$@"; done | median; }

cat "$dir/big.bmp" >/dev/null   # warm the page cache for everyone alike
t_cat=$(measure sh -c "cat '$dir/big.bmp' > /dev/null")
t_read=$(measure "$bin" read "$dir/big.bmp")
t_cp=$(measure sh -c "rm -f '$dir/cp.bmp'; cp '$dir/big.bmp' '$dir/cp.bmp'")
t_copy=$(measure sh -c "rm -f '$dir/out.bmp'; '$bin' copy '$dir/big.bmp' '$dir/out.bmp'")
cmp -s "$dir/big.bmp" "$dir/out.bmp" || { echo "round trip differs"; exit 1; }

printf '%-32s %8s ms\n' "cat file > /dev/null" "$t_cat" "ReadBitmapFile" "$t_read" \
  "cp file copy" "$t_cp" "ReadBitmapFile + WriteBitmapFile" "$t_copy"
awk -v a="$t_read" -v b="$t_cat" -v c="$t_copy" -v d="$t_cp" 'BEGIN {
  printf "read / cat:        %.2f (target <= 1.5)\n", a / (b > 0 ? b : 1)
  printf "read+write / cp:   %.2f (target <= 1.5)\n", c / (d > 0 ? d : 1) }'
