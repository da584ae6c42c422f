#!/usr/bin/env bash
# The honest bench: every measure on every picture of a generated corpus
# (photo-like fractal noise, document scan, gradient, noise; 1, 24 and 96
# megapixels), reporting the worst picture for each. Peers run as users run
# them: whole processes, alternated with ours, the median of the per-pair
# ratios over PAIRS pairs (default 7); never best-of-N, never a difference
# of two process times.
#
#   bench/corpus.sh [build-dir]          (default: build)
# Environment:
#   SIZES="1 24 96"     megapixels of the corpus
#   KINDS="photo scan gradient noise"
#   PAIRS=7             pairs per peer comparison
#   REPS=7              repetitions per kernel (median) in corpus_bench
#   PEER_SIZES="24 96"  sizes the peer comparisons run on ("" for none)
#   BATCH=1             also a batch of 16 x 24 MP against 8 parallel vips
#   COMPARE=regex       only the peer comparisons whose label matches
#   CORPUS=dir          where the corpus lives (kept between runs)
#   ONLY_CORPUS=1       make the corpus and stop
#   RESULTS=dir         keep the per-picture figures there
#   SKIP_KERNELS=1      only the peer comparisons and memory
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
bin=$build/bin
for t in make_corpus corpus_bench tiff_tool jpeg_io tintwell-cli; do
  [ -x "$bin/$t" ] || { echo "no $bin/$t: build with -DTINTWELL_BUILD_BENCH=ON first" >&2; exit 1; }
done
sizes=${SIZES:-"1 24 96"}
kinds=${KINDS:-"photo scan gradient noise"}
pairs=${PAIRS:-7}
peer_sizes=${PEER_SIZES-"24 96"}
shm=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && shm=/dev/shm
corpus=${CORPUS:-$shm/tintwell-corpus}
work=$(mktemp -d "$shm/tintwell-bench-XXXXXX")
# RESULTS=dir keeps the per-picture figures (kernels.tsv, peers.tsv).
trap '[ -n "${RESULTS:-}" ] && mkdir -p "$RESULTS" && cp "$work"/*.tsv "$RESULTS"/ 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$corpus"

dims() {
  case $1 in
    1) echo "1224 817" ;;
    24) echo "6000 4000" ;;
    96) echo "12000 8000" ;;
    *) echo "unknown size $1" >&2; exit 2 ;;
  esac
}

{
  echo "machine	$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(grep -o -w -E 'ssse3|avx2|avx512f|avx512bw|avx512vl|avx512vbmi' /proc/cpuinfo | sort -u | tr '\n' ' ')"
  echo "start	$(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "commit	$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)"
} >"$work/run.tsv"
sed 's/^[a-z]*\t/# /' "$work/run.tsv"

# ---------------------------------------------------------------- corpus
for mp in $sizes; do
  read -r w h < <(dims "$mp")
  for k in $kinds; do
    base=$corpus/$k-$mp
    [ -s "$base.ppm" ] || "$bin/make_corpus" "$k" "$w" "$h" "$base.ppm"
    [ -s "$base.jpg" ] || cjpeg -quality 90 "$base.ppm" >"$base.jpg"
    [ -s "$base-plain.tif" ] || vips copy "$base.ppm" "$base-plain.tif" >/dev/null
    [ -s "$base-lzw.tif" ] || tiffcp -c lzw "$base-plain.tif" "$base-lzw.tif"
    [ -s "$base.bmp" ] || "$bin/tintwell-cli" convert --quiet "$base-plain.tif" -o "$base.bmp" >/dev/null
  done
done

[ "${ONLY_CORPUS:-0}" = 1 ] && { echo "corpus in $corpus"; exit 0; }

# ---------------------------------------------------------------- kernels
# corpus_bench prints NAME<TAB>VALUE<TAB>UNIT; the worst is the largest
# ratio ("x") or the smallest rate ("MP/s").
kernels=$work/kernels.tsv
: >"$kernels"
[ "${SKIP_KERNELS:-0}" = 1 ] && sizes=""
for mp in $sizes; do
  for k in $kinds; do
    "$bin/corpus_bench" "$corpus/$k-$mp.ppm" | grep -v '^#' | sed "s/^/$k-$mp\t/" >>"$kernels"
  done
done
echo
echo "Kernels (median of ${REPS:-7} runs each; worst picture of: $kinds at $sizes MP)"
python3 - "$kernels" <<'PY'
import sys, collections
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1]) if l.strip()]
by = collections.OrderedDict()
for pic, name, value, unit in rows:
    by.setdefault(name, []).append((float(value), pic, unit))
for name, vals in by.items():
    unit = vals[0][2]
    if unit == "ms":
        continue
    worst = min(vals) if unit == "MP/s" else max(vals)
    best = max(vals) if unit == "MP/s" else min(vals)
    print(f"  {name:48s} worst {worst[0]:9.2f} {unit:5s} on {worst[1]:12s} (best {best[0]:.2f} on {best[1]})")
PY

# ---------------------------------------------------------------- peers
# One run's wall seconds and peak resident KB.
# Wall time to the nanosecond: /usr/bin/time's %e counts only to 10 ms,
# which is a tenth of a 24-MP JPEG encode.
run() {
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" ||
    { echo "failed: $*" >&2; cat "$work/err.txt" >&2; return 1; }
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 1000000 )).$(printf '%03d' $(( (t1 - t0) / 1000 % 1000 ))) $(cat "$work/time.txt")"
}
# Median over $pairs of (ours / peer), the two alternated, whole processes.
pair() {
  local label=$1 ours=$2 peer=$3 ratios=()
  [[ $label =~ ${COMPARE:-.} ]] || return 0
  for _ in $(seq "$pairs"); do
    local a b
    read -r a _ < <(run bash -c "$ours")
    read -r b _ < <(run bash -c "$peer")
    ratios+=("$(awk "BEGIN{print ($b > 0) ? $a / $b : 0}")")
  done
  printf '%s\n' "${ratios[@]}" | sort -g | awk -v l="$label" '{r[NR]=$1} END{printf "%s\t%.2f\t%.2f\t%.2f\n", l, r[int((NR+1)/2)], r[1], r[NR]}'
}

peers=$work/peers.tsv
: >"$peers"
vips identity "$work/lut.v" --bands 3 >/dev/null
o=$work/out
for mp in $peer_sizes; do
  for k in $kinds; do
    b=$corpus/$k-$mp
    read -r w h < <(dims "$mp")
    pair "$k-$mp TIFF plain read+write vs tiffcp -c none" "$bin/tiff_tool copy $b-plain.tif $o.tif" "tiffcp -c none $b-plain.tif $o.tif" >>"$peers"
    pair "$k-$mp TIFF LZW read vs tiffcp -c none" "$bin/tiff_tool copy $b-lzw.tif $o.tif" "tiffcp -c none $b-lzw.tif $o.tif" >>"$peers"
    pair "$k-$mp TIFF LZW write vs tiffcp -c lzw" "$bin/tiff_tool copy $b-plain.tif $o.tif lzw" "tiffcp -c lzw $b-plain.tif $o.tif" >>"$peers"
    pair "$k-$mp JPEG decode vs djpeg" "$bin/jpeg_io decode $b.jpg" "djpeg -outfile /dev/null $b.jpg" >>"$peers"
    # What holding the picture costs alone (a reader's block, every row
    # written once, nothing decoded), against the same djpeg.
    pair "$k-$mp holding the picture alone vs djpeg" "$bin/jpeg_io hold $w $h" "djpeg -outfile /dev/null $b.jpg" >>"$peers"
    pair "$k-$mp JPEG encode vs cjpeg" "$bin/jpeg_io encode $b.bmp $o.jpg 90" "cjpeg -quality 90 -outfile $o.jpg $b.ppm" >>"$peers"
    correct="$bin/tintwell-cli correct --quiet --yes --background usual --white 0,0,$((w / 50)),$((h / 50)) --black $((w / 2)),$((h / 2)),$((w / 2 + w / 50)),$((h / 2 + h / 50)) $b.jpg -o $o.jpg"
    pair "$k-$mp cli correct JPEG->JPEG vs vips maplut" "$correct" "vips maplut $b.jpg $o.jpg $work/lut.v" >>"$peers"
    pair "$k-$mp cli correct 1 thread vs vips maplut 1 thread" "TINTWELL_THREADS=1 $correct" "VIPS_CONCURRENCY=1 vips maplut $b.jpg $o.jpg $work/lut.v" >>"$peers"
  done
done
echo
echo "Peers: ours / theirs, median of $pairs alternated pairs (min..max), worst picture per comparison"
python3 - "$peers" <<'PY'
import sys, collections
by = collections.OrderedDict()
for line in open(sys.argv[1]):
    label, med, lo, hi = line.rstrip("\n").split("\t")
    pic, what = label.split(" ", 1)
    by.setdefault(what, []).append((float(med), pic, float(lo), float(hi)))
for what, vals in by.items():
    worst = max(vals)
    print(f"  {what:50s} worst {worst[0]:5.2f} on {worst[1]:9s} ({worst[2]:.2f}..{worst[3]:.2f}); all: " +
          ", ".join(f"{p} {m:.2f}" for m, p, _, _ in vals))
PY

# ---------------------------------------------------------------- memory
echo
echo "Peak memory of tintwell-cli per command / picture bytes (24-bit, in memory)"
for mp in $peer_sizes; do
  k=photo
  b=$corpus/$k-$mp
  read -r w h < <(dims "$mp")
  bytes=$((w * h * 3))
  for cmd in "convert" "gray" "rotate 90" "rotate 180" "cut $((w / 10)),$((h / 10)),$((w - 1)),$((h - 1))" "resize $((w / 2))x$((h / 2))" \
    "correct --yes --background usual --white 0,0,$((w / 50)),$((h / 50)) --black $((w / 2)),$((h / 2)),$((w / 2 + w / 50)),$((h / 2 + h / 50))"; do
    read -r _ kb < <(run bash -c "$bin/tintwell-cli $cmd --quiet $b.jpg -o $o.jpg")
    awk -v c="${cmd%% *}" -v m="$mp" -v kb="$kb" -v bytes="$bytes" 'BEGIN{printf "  %-10s %3s MP  %8.0f MB  %.2f x picture\n", c, m, kb / 1024, kb * 1024 / bytes}'
    awk -v c="${cmd%% --*}" -v m="$mp" -v kb="$kb" -v bytes="$bytes" 'BEGIN{printf "%s\t%s\t%.2f\n", c, m, kb * 1024 / bytes}' >>"$work/memory.tsv"
  done
done

if [ "${BATCH:-0}" = 1 ]; then
  echo
  b=$corpus/photo-24
  mkdir -p "$work/batch" "$work/ours" "$work/vips"
  for i in $(seq -w 1 16); do ln -sf "$b.jpg" "$work/batch/p$i.jpg"; done
  read -r w h < <(dims 24)
  ours="$bin/tintwell-cli correct --quiet --yes --background usual --white 0,0,$((w / 50)),$((h / 50)) --black $((w / 2)),$((h / 2)),$((w / 2 + w / 50)),$((h / 2 + h / 50)) $work/batch/*.jpg --out-dir $work/ours"
  theirs="ls $work/batch/*.jpg | xargs -P 8 -I{} sh -c 'vips maplut {} $work/vips/\$(basename {}) $work/lut.v'"
  pair "batch 16 x 24 MP vs 8 parallel vips maplut" "$ours" "$theirs" | tee "$work/batch.tsv" |
    awk -F'\t' '{printf "Batch: %s: median %s (%s..%s)\n", $1, $2, $3, $4}'
fi
echo
echo "end	$(date -u '+%H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)" >>"$work/run.tsv"
echo "# load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
