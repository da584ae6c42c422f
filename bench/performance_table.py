#!/usr/bin/env python3
"""The table of docs/performance.md from one run of bench/corpus.sh.

    RESULTS=dir bench/corpus.sh build && bench/performance_table.py dir [more dirs]

Each row: the measure, its target, the worst picture of the corpus with its
figure, and the verdict. Kernel figures are medians of repetitions; peer
figures medians of the per-pair ratios of alternated whole processes.
"""
import collections
import os
import sys

# One run's folder, or several folders of invocations made one after the
# other (say the 96-megapixel peers after the rest): their rows are joined.
dirs = sys.argv[1:]


def rows(name, only=None):
    out = []
    for d in only or dirs:
        path = os.path.join(d, name)
        if os.path.exists(path):
            out += [l.rstrip("\n").split("\t") for l in open(path) if l.strip()]
    return out


run = dict((r[0], r[1]) for r in rows("run.tsv", dirs[:1]))
run["end"] = dict((r[0], r[1]) for r in rows("run.tsv", dirs[-1:])).get("end", "?")
kern = collections.defaultdict(list)
for pic, name, value, unit in rows("kernels.tsv"):
    kern[name].append((float(value), pic))
peer = collections.defaultdict(list)
for label, med, lo, hi in rows("peers.tsv"):
    pic, what = label.split(" ", 1)
    peer[what].append((float(med), pic, float(lo), float(hi)))


def worst_ratio(name, sizes=None):
    vals = [v for v in kern.get(name, []) if sizes is None or v[1].rsplit("-", 1)[1] in sizes]
    return max(vals) if vals else None


def worst_rate(name, sizes=None):
    vals = [v for v in kern.get(name, []) if sizes is None or v[1].rsplit("-", 1)[1] in sizes]
    return min(vals) if vals else None


out = []
out.append(f"Run of `bench/corpus.sh` at commit {run.get('commit', '?')}"
           f"{f' ({len(dirs)} invocations one after the other)' if len(dirs) > 1 else ''}: "
           f"start {run.get('start', '?')}; end {run.get('end', '?')}.")
out.append("")
out.append(f"| Measure ({run.get('machine', '?')}) | Target | Worst picture | Figure | Verdict |")
out.append("|---|---|---|---|---|")


def row(measure, target, found, fmt, ok):
    if found is None:
        out.append(f"| {measure} | {target} | — | not measured | — |")
        return
    value, pic = found[0], found[1]
    out.append(f"| {measure} | {target} | {pic} | {fmt.format(value)} | {'met' if ok(value) else 'missed'} |")


big = {"24", "96"}
row("One triple / memcpy, 1 thread each", "≤ 1.5", worst_ratio("triple 1 thread / memcpy", big), "{:.2f}×",
    lambda v: v <= 1.5)
row("One triple (all cores) / memcpy (1 thread)", "≤ 1.5", worst_ratio("triple / memcpy", big), "{:.2f}×",
    lambda v: v <= 1.5)
row("One triple / memcpy at 1 MP (memcpy from cache)", "≤ 1.5", worst_ratio("triple 1 thread / memcpy", {"1"}),
    "{:.2f}×", lambda v: v <= 1.5)
row("8 triples / 1 triple, 1 thread each", "the same (≤ 1.05)", worst_ratio("8 triples 1 thread / 1 triple 1 thread"), "{:.2f}×",
    lambda v: v <= 1.05)
row("8 triples / 1 triple, all cores", "(for reference)", worst_ratio("8 triples / 1 triple"), "{:.2f}×",
    lambda v: True)
row("10,000 sampled boxes / one pass (24, 96 MP)", "≤ 3", worst_ratio("select 10000 sampled boxes / triple", big),
    "{:.2f}×", lambda v: v <= 3)
row("Their look-ups alone (2 MB set of random bits) / one pass (24, 96 MP)", "(for reference)",
    worst_ratio("select look-ups alone / triple", big), "{:.2f}×", lambda v: True)
memo = {p: v for v, p in kern.get("select memo 10000 sampled boxes / triple", [])}
row("10,000 sampled boxes / one pass (1 MP; the way chosen against the other on each picture)",
    "whichever way is faster", worst_ratio("select 10000 sampled boxes / triple", {"1"}), "{:.2f}×",
    lambda v: all(val <= memo.get(p, float("inf")) for val, p in kern.get("select 10000 sampled boxes / triple", [])
                  if p.endswith("-1")))
row("Histograms, all channels", "≥ 1000 MP/s", worst_rate("histograms all"), "{:.0f} MP/s", lambda v: v >= 1000)
row("Histograms, dominant order only", "≥ 1000 MP/s", worst_rate("histograms dominant"), "{:.0f} MP/s",
    lambda v: v >= 1000)
row("Histograms, all channels, 1 thread", "≥ 1000 MP/s", worst_rate("histograms all 1 thread"), "{:.0f} MP/s",
    lambda v: v >= 1000)
row("Rotate 90", "(rate)", worst_rate("rotate 90"), "{:.0f} MP/s", lambda v: True)
row("Rotate 270", "(rate)", worst_rate("rotate 270"), "{:.0f} MP/s", lambda v: True)
row("Rotate 180 into a warm result / memcpy into a warm buffer", "≤ 1.5", worst_ratio("rotate 180 / memcpy", big),
    "{:.2f}×", lambda v: v <= 1.5)
row("Cut into a warm result / memcpy into a warm buffer", "≤ 1.5", worst_ratio("cut / memcpy", big), "{:.2f}×",
    lambda v: v <= 1.5)
row("Rotate 180 into a fresh block / memcpy into a warm buffer", "(for reference)",
    worst_ratio("rotate 180 fresh block / memcpy", big), "{:.2f}×", lambda v: True)
row("Grey / memcpy", "(for reference)", worst_ratio("grey / memcpy", big), "{:.2f}×", lambda v: True)
row("Gamma and background / memcpy", "(for reference)", worst_ratio("gamma+background / memcpy", big), "{:.2f}×",
    lambda v: True)


def peer_row(what, target, limit, by_size=False):
    vals = peer.get(what, [])
    if not vals:
        out.append(f"| {what} | {target} | — | not measured | — |")
        return
    groups = collections.OrderedDict()
    for v in vals:
        groups.setdefault(v[1].rsplit("-", 1)[1] if by_size else "", []).append(v)
    for size, group in groups.items():
        med, pic, lo, hi = max(group)
        at = f", {size} MP" if size else ""
        out.append(f"| {what}{at} (ours / theirs) | {target} | {pic} | {med:.2f} ({lo:.2f}..{hi:.2f}) | "
                   f"{'met' if med <= limit else 'missed'} |")


peer_row("TIFF plain read+write vs tiffcp -c none", "≤ 1", 1.0)
peer_row("TIFF LZW read vs tiffcp -c none", "≤ 1", 1.0)
peer_row("TIFF LZW write vs tiffcp -c lzw", "≤ 1", 1.0)
peer_row("JPEG decode vs djpeg", "≤ 1", 1.0)
peer_row("holding the picture alone vs djpeg", "(for reference)", float("inf"), True)
peer_row("JPEG encode vs cjpeg", "≤ 1", 1.0)
peer_row("cli correct JPEG->JPEG vs vips maplut", "< 1", 1.0, True)
peer_row("cli correct 1 thread vs vips maplut 1 thread", "< 1", 1.0, True)
for label, med, lo, hi in rows("batch.tsv"):
    out.append(f"| {label} (ours / theirs) | < 1 | photo-24 | {float(med):.2f} ({float(lo):.2f}..{float(hi):.2f}) | "
               f"{'met' if float(med) < 1 else 'missed'} |")
for cmd, mp, ratio in rows("memory.tsv"):
    name = cmd if cmd.startswith("rotate") else cmd.split(" ")[0]
    out.append(f"| Peak memory, `tintwell-cli {name}` JPEG→JPEG, {mp} MP / picture | ≤ 1.1 | photo-{mp} | "
               f"{float(ratio):.2f}× | {'met' if float(ratio) <= 1.1 else 'missed'} |")
print("\n".join(out))

# The main kernel measures picture by picture, 24 and 96 megapixels.
pics = [f"{k}-{mp}" for mp in ("24", "96") for k in ("photo", "scan", "gradient", "noise")]
names = ["triple 1 thread / memcpy", "triple / memcpy", "8 triples / 1 triple", "gamma+background / memcpy",
         "grey / memcpy", "select 10000 sampled boxes / triple", "select 10 sampled boxes / triple",
         "select look-ups alone / triple", "select look-ups alone 1 thread / triple 1 thread",
         "select colour set build 10000 boxes",
         "histograms dominant", "rotate 180 / memcpy", "cut / memcpy"]
table = {(name, pic): value for pic, name, value, unit in rows("kernels.tsv")}
if any(p for (_, p) in table if p in pics):
    print()
    print("Per picture (kernels; ratios ×, build ms, histograms MP/s):")
    print()
    print("| Measure | " + " | ".join(pics) + " |")
    print("|---|" + "---|" * len(pics))
    for name in names:
        print(f"| {name} | " + " | ".join(f"{float(table[(name, p)]):.2f}" if (name, p) in table else "—"
                                          for p in pics) + " |")
