#!/usr/bin/env bash
# The GNU parallel recipe of docs/batch.md, with a stand-in for ssh that runs
# every "remote" call here: its outputs must be the same bytes as one batch
# on one machine.
# Usage: batch-parallel-test.sh BIN_DIR
set -euo pipefail
bin=$(realpath "$1")
fail() { echo "batch-parallel-test: $*" >&2; exit 1; }
for tool in parallel python3 cmp; do
  if ! command -v "$tool" >/dev/null; then
    [ "${CI:-}" = true ] && fail "$tool is not installed"
    echo "batch-parallel-test: skipped, $tool is not installed (scripts/install-deps)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# No settings of the user running the suite.
export HOME="$work" XDG_CONFIG_HOME="$work/config"
mkdir scans local spread
python3 - <<'PY'
import struct
for n in range(13):
    w, h = 90 + n, 60 + 2 * n
    pad = b"\0" * ((4 - 3 * w % 4) % 4)
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            # paper with a yellow cast, a dark band, noise
            v = 200 - (80 if 20 <= x < 30 else 0) + ((x * 7 + y * 13 + n * 5) % 17)
            row += bytes((max(0, v - 40) & 255, min(255, v) & 255, min(255, v + 10) & 255))
        rows.append(bytes(row) + pad)
    pixels = b"".join(rows)
    head = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    open("scans/scan%03d.bmp" % n, "wb").write(head + info + pixels)
PY
cat > fake-ssh <<'SH'
#!/bin/sh
# Stands in for ssh: drops the options and the host, runs the command here.
# sshd gives every session the login shell in SHELL, and GNU parallel's
# remote wrapper runs the job with it; CI runs with SHELL unset.
[ -n "${SHELL:-}" ] || SHELL=$(getent passwd "$(id -u)" | cut -d: -f7)
export SHELL="${SHELL:-/bin/sh}"
while [ $# -gt 0 ]; do case "$1" in -o|-p|-l|-i|-S) shift 2;; --) shift; break;; -*) shift;; *) break;; esac; done
echo "$1" >> "$(dirname "$0")/hosts"
shift
[ "${1:-}" = "--" ] && shift
exec sh -c "$*"
SH
chmod +x fake-ssh
marks="--white 2,2,15,15 --black 21,5,29,40 --gamma 1.2"
"$bin/tintwell-cli" correct $marks --quiet scans/*.bmp --out-dir local --ext jpg || fail "the one-machine batch failed"

first=scans/scan000.bmp
ls scans/*.bmp | grep -vx "$first" |
  parallel --ssh "$work/fake-ssh" --sshlogin 2/nodeA,2/nodeB --workdir "$work" -N 4 \
    "$bin/tintwell-cli" correct $marks --jobs 1 --quiet "$first" {} --out-dir spread --ext jpg 2>calls.log ||
  { cat calls.log >&2; fail "a call under parallel failed"; }

grep -q nodeA hosts && grep -q nodeB hosts || fail "the calls did not go through both stand-in hosts"
[ "$(ls local | wc -l)" = 13 ] || fail "the one-machine batch wrote $(ls local | wc -l) files"
[ "$(ls spread | wc -l)" = 13 ] || { cat calls.log >&2; fail "the calls under parallel wrote $(ls spread | wc -l) files, not 13"; }
differ=
for f in local/*; do
  g="spread/$(basename "$f")"
  if ! cmp -s "$f" "$g"; then
    # Enough to tell a torn or foreign file from a different correction.
    differ="$differ $(basename "$f")"
    { cmp "$f" "$g" || true; ls -l "$f" "$g" || true
      "$bin/tintwell-cli" info "$f" "$g" || true; } >&2
  fi
done
[ -z "$differ" ] || { cat calls.log >&2; fail "differ between one machine and parallel:$differ"; }
echo "batch-parallel-test: passed ($(wc -l < hosts) calls)"
