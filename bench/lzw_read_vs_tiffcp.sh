#!/usr/bin/env bash
# LZW read: our tiff_tool copy (whole read, plain write) against
# `tiffcp -c none` on the same LZW file, and optionally against another
# build of tiff_tool (BEFORE=path/to/tiff_tool). Whole processes alternate
# (before, ours, tiffcp) PAIRS times per picture; each round gives its own
# ratios of wall time (to the nanosecond) and of user CPU time, and the
# median and range of those are printed. User time leaves out the kernel's
# first touch of the picture's pages, which on a shared virtual machine
# swings with what the host does.
# Usage: bench/lzw_read_vs_tiffcp.sh TOOL FILE.tif...
set -euo pipefail
tool=$1; shift
pairs=${PAIRS:-7}
before=${BEFORE:-}
out=${OUTDIR:-/dev/shm}/lzw-bench-$$
trap 'rm -f "$out"-*.tif "$out".time' EXIT
TIMEFORMAT='%3U'
# Runs a command; prints wall nanoseconds and user seconds.
run() {
  local t0 t1
  t0=$(date +%s%N)
  { time "$@" >/dev/null 2>&1; } 2>"$out.time" || { echo "failed: $*" >&2; exit 1; }
  t1=$(date +%s%N)
  echo "$((t1 - t0)) $(cat "$out.time")"
}
stats() { sort -g | awk '{v[NR]=$1} END{m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.2f [%.2f-%.2f]", m, v[1], v[NR]}'; }
med() { sort -g | awk '{v[NR]=$1} END{m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.3f", m}'; }
echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $pairs rounds"
printf "%-20s %-18s %-18s %-18s | %-18s %-18s | %s\n" picture "wall before/tiffcp" "wall ours/tiffcp" "wall ours/before" \
  "user ours/tiffcp" "user ours/before" "median wall s: before ours tiffcp"
for f in "$@"; do
  wb=(); wo=(); wr=(); uo=(); ur=(); sb=(); so=(); st=()
  for _ in $(seq "$pairs"); do
    if [ -n "$before" ]; then read -r bw bu < <(run "$before" copy "$f" "$out-b.tif"); rm -f "$out-b.tif"; fi
    read -r ow ou < <(run "$tool" copy "$f" "$out-o.tif"); rm -f "$out-o.tif"
    read -r tw tu < <(run tiffcp -c none "$f" "$out-t.tif"); rm -f "$out-t.tif"
    wo+=("$(awk "BEGIN{print $ow/$tw}")"); uo+=("$(awk "BEGIN{print $ou/$tu}")")
    so+=("$(awk "BEGIN{print $ow/1e9}")"); st+=("$(awk "BEGIN{print $tw/1e9}")")
    if [ -n "$before" ]; then
      wb+=("$(awk "BEGIN{print $bw/$tw}")"); wr+=("$(awk "BEGIN{print $ow/$bw}")"); ur+=("$(awk "BEGIN{print $ou/$bu}")")
      sb+=("$(awk "BEGIN{print $bw/1e9}")")
    fi
  done
  b1=-; b2=-; b3=-; b4=-
  if [ -n "$before" ]; then
    b1=$(printf "%s\n" "${wb[@]}" | stats); b2=$(printf "%s\n" "${wr[@]}" | stats)
    b3=$(printf "%s\n" "${ur[@]}" | stats); b4=$(printf "%s\n" "${sb[@]}" | med)
  fi
  printf "%-20s %-18s %-18s %-18s | %-18s %-18s | %s %s %s\n" "$(basename "$f" -lzw.tif)" "$b1" \
    "$(printf "%s\n" "${wo[@]}" | stats)" "$b2" "$(printf "%s\n" "${uo[@]}" | stats)" "$b3" \
    "$b4" "$(printf "%s\n" "${so[@]}" | med)" "$(printf "%s\n" "${st[@]}" | med)"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
