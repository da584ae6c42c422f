#!/usr/bin/env bash
# Peak resident memory of tintwell-cli's geometry commands on the corpus's
# 24-MP photograph, JPEG->JPEG and BMP->BMP, as a ratio to the picture's
# 24-bit bytes; two builds side by side (before, after), runs alternated,
# the median of RUNS runs each.
#   bench/geometry-memory.sh BEFORE_BIN_DIR AFTER_BIN_DIR [CORPUS]
# The corpus comes from bench/corpus.sh (ONLY_CORPUS=1 SIZES=24 KINDS=photo).
set -euo pipefail
before=$1 after=$2
corpus=${3:-/dev/shm/tintwell-corpus}
runs=${RUNS:-3}
w=6000 h=4000
bytes=$((w * h * 3))
work=$(mktemp -d "${TMPDIR:-/tmp}/tintwell-mem-XXXXXX")
trap 'rm -rf "$work"' EXIT
peak() {  # bin cmd... -> KB
  /usr/bin/time -f "%M" -o "$work/t" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  cat "$work/t"
}
median() { sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }
printf '%-34s %-9s %8s %8s\n' "command (photo-24, 6000 x 4000)" "files" "before" "after"
for ext in jpg bmp; do
  for cmd in "rotate 90" "rotate 180" "cut $((w / 10)),$((h / 10)),$((w - 1)),$((h - 1))" "resize $((w / 2))x$((h / 2))"; do
    a=() b=()
    for _ in $(seq "$runs"); do
      # shellcheck disable=SC2086
      a+=("$(peak "$before/tintwell-cli" $cmd --quiet "$corpus/photo-24.$ext" -o "$work/out.$ext")")
      # shellcheck disable=SC2086
      b+=("$(peak "$after/tintwell-cli" $cmd --quiet "$corpus/photo-24.$ext" -o "$work/out.$ext")")
    done
    ka=$(printf '%s\n' "${a[@]}" | median) kb=$(printf '%s\n' "${b[@]}" | median)
    awk -v c="$cmd" -v e="$ext" -v a="$ka" -v b="$kb" -v n="$bytes" \
      'BEGIN{printf "%-34s %-9s %7.2fx %7.2fx   (%d MB, %d MB)\n", c, e "->" e, a*1024/n, b*1024/n, a/1024, b/1024}'
  done
done
