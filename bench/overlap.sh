#!/usr/bin/env bash
# tintwell-cli correct JPEG -> JPEG with decoding and encoding overlapped,
# against `vips maplut` and against a build from before the overlap: whole
# processes alternated, the median of the per-pair ratios of wall times over
# PAIRS pairs (the range beside it), with the median wall time and CPU share
# of each side. Marks as bench/corpus.sh sets them (white in the top-left
# corner, black in the middle) and with the black mark on the last rows, the
# worst case for the overlap: nothing can be written before the last row is
# decoded.
#
#   bench/overlap.sh BEFORE-CLI [build-dir]
# Environment: PAIRS=7, PICTURES="noise-96 photo-96 ...", CORPUS=dir (made by
# bench/corpus.sh with ONLY_CORPUS=1).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
before=${1:?the tintwell-cli from before}
build=$(cd "${2:-$here/../build}" && pwd)
after=$build/bin/tintwell-cli
pairs=${PAIRS:-7}
corpus=${CORPUS:-/dev/shm/tintwell-corpus}
pictures=${PICTURES:-"noise-96 photo-96 scan-96 gradient-96 noise-24 photo-24"}
work=$(mktemp -d /tmp/tintwell-overlap-XXXXXX)
trap 'rm -rf "$work"' EXIT
vips identity "$work/lut.v" --bands 3 >/dev/null
echo "# start $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"

# One run: wall seconds and CPU percent.
run() {
  /usr/bin/time -f "%e %P" -o "$work/time.txt" bash -c "$1" >/dev/null 2>"$work/err.txt" ||
    { echo "failed: $1" >&2; cat "$work/err.txt" >&2; return 1; }
  tr -d '%' <"$work/time.txt"
}
median() { sort -g | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }

# label, ours, theirs: median ratio (min..max), then each side's median wall s and CPU %.
pair() {
  local label=$1 ours=$2 theirs=$3 a b
  : >"$work/p"
  for _ in $(seq "$pairs"); do
    a=$(run "$ours")
    b=$(run "$theirs")
    echo "$a $b" >>"$work/p"
  done
  local ratio lo hi
  read -r ratio lo hi < <(awk '{print $1 / $3}' "$work/p" | sort -g |
    awk '{v[NR]=$1} END{printf "%.2f %.2f %.2f\n", v[int((NR+1)/2)], v[1], v[NR]}')
  printf '| %s | %s (%s..%s) | %s s, %s %% | %s s, %s %% |\n' "$label" "$ratio" "$lo" "$hi" \
    "$(cut -d' ' -f1 "$work/p" | median)" "$(cut -d' ' -f2 "$work/p" | median)" \
    "$(cut -d' ' -f3 "$work/p" | median)" "$(cut -d' ' -f4 "$work/p" | median)"
}

echo "| Picture, marks, comparison | ours / theirs | ours | theirs |"
echo "|---|---|---|---|"
for p in $pictures; do
  in=$corpus/$p.jpg
  read -r w h < <(python3 -c "import struct,sys
d=open(sys.argv[1],'rb').read(); i=2
while True:
  l=struct.unpack('>H',d[i+2:i+4])[0]
  if d[i+1] in (0xC0,0xC1,0xC2): print(*struct.unpack('>HH',d[i+5:i+9])[::-1]); break
  i+=2+l" "$in")
  white="--white 0,0,$((w / 50)),$((h / 50))"
  for where in middle bottom; do
    if [ $where = middle ]; then black="--black $((w / 2)),$((h / 2)),$((w / 2 + w / 50)),$((h / 2 + h / 50))"
    else black="--black $((w / 2)),$((h - h / 50)),$((w / 2 + w / 50)),$h"; fi
    args="correct --quiet --yes --background usual $white $black $in -o $work/out.jpg"
    pair "$p, black $where: after vs vips maplut" "$after $args" "vips maplut $in $work/vips.jpg $work/lut.v"
    pair "$p, black $where: after vs before" "$after $args" "$before $args"
    pair "$p, black $where: 1 thread, after vs vips" "TINTWELL_THREADS=1 $after $args" \
      "VIPS_CONCURRENCY=1 vips maplut $in $work/vips.jpg $work/lut.v"
  done
done
echo "# end $(date -u '+%H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
