#!/usr/bin/env bash
# Per-file cost of a batch of 1-MP files (the corpus's photograph, FILES
# copies; MP=24 for its 24-MP one), two builds side by side: whole tintwell-cli processes, before and
# after alternated, PAIRS pairs; per configuration the per-file time of each
# (batch wall time / FILES) and the median and range of the per-pair ratios
# after / before.
#   bench/batch-per-file.sh BEFORE_BIN_DIR AFTER_BIN_DIR [CORPUS]
set -euo pipefail
before=$1 after=$2
corpus=${3:-/dev/shm/tintwell-corpus}
files=${FILES:-48}
mp=${MP:-1}
pairs=${PAIRS:-9}
shm=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && shm=/dev/shm
work=$(mktemp -d "$shm/tintwell-batch-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/jpg" "$work/bmp" "$work/out"
for i in $(seq -w 1 "$files"); do
  cp "$corpus/photo-$mp.jpg" "$work/jpg/p$i.jpg"
  cp "$corpus/photo-$mp.bmp" "$work/bmp/p$i.bmp"
done
seconds() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
echo "# $files x photo-$mp, $pairs pairs; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-36s %10s %10s %8s %s\n' "configuration" "before ms" "after ms" "ratio" "(range)"
run_config() {
  local label=$1 ext=$2
  shift 2
  local ra=() ta=() tb=()
  for _ in $(seq "$pairs"); do
    local a b
    # shellcheck disable=SC2068
    a=$(seconds "$before/tintwell-cli" $@ --quiet "$work/$ext"/*."$ext" --out-dir "$work/out")
    # shellcheck disable=SC2068
    b=$(seconds "$after/tintwell-cli" $@ --quiet "$work/$ext"/*."$ext" --out-dir "$work/out")
    ta+=("$a") tb+=("$b")
    ra+=("$(echo "$b / $a" | bc -l)")
  done
  local ma mb
  ma=$(printf '%s\n' "${ta[@]}" | sort -g | awk -v f="$files" '{v[NR]=$1} END{printf "%.2f", v[int((NR+1)/2)] * 1000 / f}')
  mb=$(printf '%s\n' "${tb[@]}" | sort -g | awk -v f="$files" '{v[NR]=$1} END{printf "%.2f", v[int((NR+1)/2)] * 1000 / f}')
  printf '%s\n' "${ra[@]}" | sort -g | awk -v l="$label" -v a="$ma" -v b="$mb" \
    '{r[NR]=$1} END{printf "%-36s %10s %10s %8.3f (%.3f..%.3f)\n", l, a, b, r[int((NR+1)/2)], r[1], r[NR]}'
}
# CONFIGS: a subset of the labels below (a regex), default all.
config() { [[ $1 =~ ${CONFIGS:-.} ]] && run_config "$@"; return 0; }
config "convert JPEG->JPEG, --jobs 1" jpg convert --jobs 1
config "rotate 90 JPEG->JPEG, --jobs 1" jpg rotate 90 --jobs 1
config "rotate 90 BMP->BMP, --jobs 1" bmp rotate 90 --jobs 1
config "convert BMP->BMP, --jobs 1" bmp convert --jobs 1
config "rotate 90 JPEG->JPEG, all cores" jpg rotate 90
echo "# end: load average $(cut -d' ' -f1-3 /proc/loadavg)"
