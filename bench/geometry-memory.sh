#!/usr/bin/env bash
# Peak resident memory of tintwell-cli's geometry commands on the corpus's
# 24-MP photograph (MP=96: the 96-MP one), JPEG->JPEG and BMP->BMP, as a ratio to the picture's
# 24-bit bytes; two builds side by side (before, after), runs alternated,
# the median of RUNS runs each; beside it the wall time, as the median of
# the per-pair ratios after / before and their range.
# OUT=png writes every result as PNG (from the same inputs); TMPDIR says
# where the results go (a tmpfs keeps the disk's flushes out of the times).
#   bench/geometry-memory.sh BEFORE_BIN_DIR AFTER_BIN_DIR [CORPUS]
# The corpus comes from bench/corpus.sh (ONLY_CORPUS=1 SIZES=24 KINDS=photo).
set -euo pipefail
before=$1 after=$2
corpus=${3:-/dev/shm/tintwell-corpus}
runs=${RUNS:-3}
mp=${MP:-24}
case $mp in
  24) w=6000 h=4000 ;;
  96) w=12000 h=8000 ;;
  *) echo "MP is 24 or 96" >&2; exit 2 ;;
esac
exts=${EXTS:-"jpg bmp"}
bytes=$((w * h * 3))
work=$(mktemp -d "${TMPDIR:-/tmp}/tintwell-mem-XXXXXX")
trap 'rm -rf "$work"' EXIT
peak() {  # bin cmd... -> "KB seconds" (the wall time to the nanosecond, not time's hundredths)
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/t" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  t1=$(date +%s%N)
  echo "$(cat "$work/t") $(awk -v a="$t0" -v b="$t1" 'BEGIN{print (b - a) / 1e9}')"
}
median() { sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }
echo "# $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $runs runs each"
printf '%-34s %-9s %8s %8s   %s\n' "command (photo-$mp, $w x $h)" "files" "before" "after" "(MB; time after/before, range)"
for ext in $exts; do
  out=${OUT:-$ext}
  for cmd in "rotate 90" "rotate 180" "cut $((w / 10)),$((h / 10)),$((w - 1)),$((h - 1))" "resize $((w / 2))x$((h / 2))"; do
    a=() b=() r=()
    for _ in $(seq "$runs"); do
      # shellcheck disable=SC2086
      read -r ka ta < <(peak "$before/tintwell-cli" $cmd --quiet "$corpus/photo-$mp.$ext" -o "$work/out.$out")
      # shellcheck disable=SC2086
      read -r kb tb < <(peak "$after/tintwell-cli" $cmd --quiet "$corpus/photo-$mp.$ext" -o "$work/out.$out")
      a+=("$ka") b+=("$kb") r+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN{print (a > 0) ? b / a : 0}')")
    done
    ka=$(printf '%s\n' "${a[@]}" | median) kb=$(printf '%s\n' "${b[@]}" | median)
    times=$(printf '%s\n' "${r[@]}" | sort -g | awk '{v[NR]=$1} END{printf "%.2f (%.2f..%.2f)", v[int((NR+1)/2)], v[1], v[NR]}')
    awk -v c="$cmd" -v e="$ext" -v o="$out" -v a="$ka" -v b="$kb" -v n="$bytes" -v t="$times" \
      'BEGIN{printf "%-34s %-9s %7.2fx %7.2fx   (%d MB, %d MB; %s)\n", c, e "->" o, a*1024/n, b*1024/n, a/1024, b/1024, t}'
  done
done
