#!/usr/bin/env bash
# The colour engine against the tools people would use for the same
# per-channel table work, all on one 24-megapixel picture in one run, one
# thread each. Prints our kernel times (Google Benchmark), the peers' kernel
# times (their run with the operation minus the same run without it, best of
# several) and the ratios the project tracks.
#
#   bench/engine_vs_peers.sh [build-dir]      (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bench=$build/bin/EngineBench
[ -x "$bench" ] || { echo "no $bench: build first" >&2; exit 1; }
work=$(mktemp -d /tmp/tintwell-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-5}

"$bench" --write-ppm "$work/scan.ppm"

# Best wall time of $runs runs of a command, in milliseconds.
best_ms() {
  local best=
  for _ in $(seq "$runs"); do
    local t0 t1 ms
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 VIPS_CONCURRENCY=1
# ImageMagick: -level maps every channel through the same kind of line.
im_base=$(best_ms convert-im6.q16 -limit thread 1 "$work/scan.ppm" null:)
im_level=$(best_ms convert-im6.q16 -limit thread 1 "$work/scan.ppm" -level 10%,90% null:)
# libvips: maplut with a three-band table on its own uncompressed format.
vips copy "$work/scan.ppm" "$work/scan.v"
vips identity "$work/lut.v" --bands 3
vips_base=$(best_ms vips copy "$work/scan.v" "$work/copy.v")
vips_lut=$(best_ms vips maplut "$work/scan.v" "$work/mapped.v" "$work/lut.v")

"$bench" --benchmark_repetitions="${REPS:-7}" --benchmark_enable_random_interleaving=true \
  --benchmark_format=json --benchmark_out="$work/ours.json" --benchmark_out_format=json >/dev/null

python3 - "$work/ours.json" "$im_base" "$im_level" "$vips_base" "$vips_lut" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
im_base, im_level, vips_base, vips_lut = map(float, sys.argv[2:6])
# Best of the repetitions, as for the peers: on a shared machine the other
# load only ever adds time. Medians are printed beside them.
ms, med = {}, {}
for b in data["benchmarks"]:
    name = b["run_name"].replace("/real_time", "")
    unit = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
    if b.get("run_type") == "iteration":
        ms[name] = min(ms.get(name, float("inf")), b["real_time"] * unit)
    elif b.get("aggregate_name") == "median":
        med[name] = b["real_time"] * unit
mpix = 6000 * 4000 / 1e6
print("Best (median) times, 6000 x 4000 pixels (72 MB), one thread:")
for name, t in sorted(ms.items()):
    print(f"  {name:62s} {t:8.2f} ms ({med.get(name, t):7.2f})  {mpix / t * 1000:8.0f} MP/s")
one = ms["BM_ApplyCorrection/triples:1/vector:1/mask:0/gammabg:0"]
mc = ms["BM_Memcpy"]
im_kernel = max(im_level - im_base, 1.0)
vips_kernel = max(vips_lut - vips_base, 1.0)
print()
print(f"ImageMagick -level: {im_level:.0f} ms with, {im_base:.0f} ms without -> kernel {im_kernel:.0f} ms ({mpix / im_kernel * 1000:.0f} MP/s)")
print(f"libvips maplut:     {vips_lut:.0f} ms with, {vips_base:.0f} ms copy -> kernel {vips_kernel:.0f} ms ({mpix / vips_kernel * 1000:.0f} MP/s)")
print()
def ratio(label, a, b, target):
    print(f"  {label:62s} {a / b:7.2f}   (target {target})")
print("Ratios:")
ratio("ApplyCorrection 1 triple / memcpy", one, mc, "<= 2")
ratio("ApplyCorrection plain path / memcpy", ms["BM_ApplyCorrection/triples:1/vector:0/mask:0/gammabg:0"], mc, "for reference")
ratio("8 triples / 1 triple", ms["BM_ApplyCorrection/triples:8/vector:1/mask:0/gammabg:0"], one, "<= 1")
ratio("gamma + background / 1 triple", ms["BM_ApplyCorrection/triples:1/vector:1/mask:0/gammabg:1"], one, "<= 2")
ratio("gamma + straight-line background / 1 triple", ms["BM_ApplyCorrection/triples:1/vector:1/mask:0/gammabg:2"], one, "<= 2")
ratio("on noise: 1 triple / memcpy", ms["BM_ApplyCorrectionNoise/gammabg:0"], mc, "for reference")
ratio("on noise: gamma + background / 1 triple", ms["BM_ApplyCorrectionNoise/gammabg:1"], ms["BM_ApplyCorrectionNoise/gammabg:0"], "for reference")
ratio("mask all set / no mask", ms["BM_ApplyCorrection/triples:1/vector:1/mask:1/gammabg:0"], one, "<= 1.1")
ratio("mask all clear / no mask", ms["BM_ApplyCorrection/triples:1/vector:1/mask:2/gammabg:0"], one, "well below 1")
ratio("mask all clear, in place / no mask", ms["BM_ApplyCorrection/triples:1/vector:1/mask:3/gammabg:0"], one, "well below 1")
ratio("progress callback per row / none", ms["BM_ApplyCorrectionWithProgress"], one, "<= 1.02")
ratio("SelectLayer 10,000 boxes / 1 triple", ms["BM_SelectLayer10000"], one, "<= 5")
ratio("ImageMagick -level kernel / ours", im_kernel, one, ">= 100")
ratio("libvips maplut kernel / ours", vips_kernel, one, "> 1")
for name in ["BM_ChannelHistograms/dominant:0", "BM_ChannelHistograms/dominant:1", "BM_NaturalWhiteBlack",
             "BM_AutoWhiteBlack100"]:
    print(f"  {name + ' MP/s':62s} {mpix / ms[name] * 1000:7.0f}   (target >= 1000)")
PY
