#!/usr/bin/env bash
# Start to document ready for a 24 MP picture, in one run, ours alternated
# with the peer (who goes first changes every round); medians of the
# per-round ratios. Two outputs:
#   PDF:   our job into Qt's PDF output (no queue), against tiff2pdf -z on
#          the same picture as TIFF;
#   queue: our job through a private CUPS queue (scripts/private-cups.sh)
#          until cupsd has accepted it (cupsPrintFile2 returned, the job
#          listed by lpstat), against tiff2pdf -z alone and against
#          tiff2pdf -z followed by lp into the same queue.
# The queue is left to finish each job before the next is timed, so that
# its filters do not run under the next measurement. Also the memory the
# job adds. Usage: bench/print-job.sh [ROUNDS]   (5 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/private-cups.sh
build=${BUILD_DIR:-build}
rounds=${1:-5}
tmp=$(mktemp -d)
trap 'private_cups_stop; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"  # the queue's filters run as another user
mkdir -p "$tmp/pdf"
convert-im6.q16 -size 4000x6000 gradient:navy-orange -rotate 90 -depth 8 -type TrueColor -compress none "tiff:$tmp/picture.tif"
private_cups_start "$tmp/cups"
queue_server=$CUPS_SERVER
export HOME="$tmp/home"
mkdir -p "$HOME"

ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
ours_ms() { sed -nE 's/.* in ([0-9]+) ms.*/\1/p' <<<"$1"; }

# Ours into the PDF output; sets o_pdf.
ours_pdf() {
  rm -f "$tmp"/pdf/job*.pdf
  local line
  line=$(QT_QPA_PLATFORM=offscreen CUPS_SERVER=/nonexistent "$build/bin/print_tour" --job "$tmp/pdf")
  echo "  ours, PDF:    $line"
  o_pdf=$(ours_ms "$line")
}
# Ours into the queue; sets o_q. The job must be known to cupsd.
ours_queue() {
  local line job
  line=$(QT_QPA_PLATFORM=offscreen CUPS_SERVER=$queue_server "$build/bin/print_tour" --job "$tmp/pdf")
  echo "  ours, queue:  $line"
  job=$(sed -nE 's/job: (tw-sheet-[0-9]+) queued.*/\1/p' <<<"$line")
  [ -n "$job" ] || { echo "no job was queued" >&2; exit 1; }
  lpstat -W all -o tw-sheet | grep -q "^$job " || { echo "$job is unknown to cupsd" >&2; exit 1; }
  o_q=$(ours_ms "$line")
  private_cups_wait_idle
}
peer_pdf() {
  local start
  start=$(date +%s%N)
  tiff2pdf -z -o "$tmp/peer.pdf" "$tmp/picture.tif"
  p_pdf=$(ms_since "$start")
  echo "  tiff2pdf -z:      $p_pdf ms"
}
peer_queue() {
  local start
  start=$(date +%s%N)
  tiff2pdf -z -o "$tmp/peer.pdf" "$tmp/picture.tif"
  lp -d tw-sheet "$tmp/peer.pdf" >/dev/null
  p_q=$(ms_since "$start")
  echo "  tiff2pdf -z + lp: $p_q ms"
  private_cups_wait_idle
}

r_pdf=() r_q=() r_qlp=() all_o_pdf=() all_o_q=() all_p_pdf=() all_p_q=()
for i in $(seq "$rounds"); do
  echo "round $i"
  if (( i % 2 )); then
    ours_pdf; peer_pdf; ours_queue; peer_queue
  else
    peer_queue; ours_queue; peer_pdf; ours_pdf
  fi
  r_pdf+=("$(echo "scale=3; $o_pdf / $p_pdf" | bc)")
  r_q+=("$(echo "scale=3; $o_q / $p_pdf" | bc)")
  r_qlp+=("$(echo "scale=3; $o_q / $p_q" | bc)")
  all_o_pdf+=("$o_pdf") all_o_q+=("$o_q") all_p_pdf+=("$p_pdf") all_p_q+=("$p_q")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
echo "medians of $rounds rounds:"
echo "  PDF output: ours $(median "${all_o_pdf[@]}") ms, tiff2pdf -z $(median "${all_p_pdf[@]}") ms;" \
     "ratio (median of per-round ratios) $(median "${r_pdf[@]}")"
echo "  CUPS queue: ours to job accepted $(median "${all_o_q[@]}") ms, tiff2pdf -z + lp $(median "${all_p_q[@]}") ms;" \
     "ratio to tiff2pdf -z $(median "${r_q[@]}"), to tiff2pdf -z + lp $(median "${r_qlp[@]}")"
echo "load: $(uptime)"
