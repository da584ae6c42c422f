#!/usr/bin/env bash
# LZW read: our tiff_tool copy (whole read, plain write) against
# `tiffcp -c none` on the same LZW file, and optionally against another
# build of tiff_tool (BEFORE=path/to/tiff_tool). Whole processes alternate
# (before, ours, tiffcp) PAIRS times per picture; each round gives its own
# ratios, and the median and range of those are printed.
# Usage: bench/lzw_read_vs_tiffcp.sh TOOL FILE.tif...
set -euo pipefail
tool=$1; shift
pairs=${PAIRS:-7}
before=${BEFORE:-}
out=${OUTDIR:-/dev/shm}/lzw-bench-$$
trap 'rm -f "$out"-*.tif' EXIT
ns() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; t1=$(date +%s%N); echo $((t1 - t0)); }
stats() { sort -g | awk '{v[NR]=$1} END{m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.3f [%.3f-%.3f]", m, v[1], v[NR]}'; }
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-22s %-24s %-24s %-24s %s\n" picture "before/tiffcp" "ours/tiffcp" "ours/before" "median s ours tiffcp"
for f in "$@"; do
  rb=(); ro=(); rr=(); to=(); tt=()
  for _ in $(seq "$pairs"); do
    if [ -n "$before" ]; then b=$(ns "$before" copy "$f" "$out-b.tif"); rm -f "$out-b.tif"; fi
    o=$(ns "$tool" copy "$f" "$out-o.tif"); rm -f "$out-o.tif"
    t=$(ns tiffcp -c none "$f" "$out-t.tif"); rm -f "$out-t.tif"
    ro+=("$(awk "BEGIN{print $o/$t}")"); to+=("$o"); tt+=("$t")
    if [ -n "$before" ]; then rb+=("$(awk "BEGIN{print $b/$t}")"); rr+=("$(awk "BEGIN{print $o/$b}")"); fi
  done
  sb=-; sr=-
  if [ -n "$before" ]; then sb=$(printf "%s\n" "${rb[@]}" | stats); sr=$(printf "%s\n" "${rr[@]}" | stats); fi
  printf "%-22s %-24s %-24s %-24s %s %s\n" "$(basename "$f")" "$sb" "$(printf "%s\n" "${ro[@]}" | stats)" "$sr" \
    "$(printf "%s\n" "${to[@]}" | awk '{print $1/1e9}' | stats | cut -d' ' -f1)" \
    "$(printf "%s\n" "${tt[@]}" | awk '{print $1/1e9}' | stats | cut -d' ' -f1)"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
