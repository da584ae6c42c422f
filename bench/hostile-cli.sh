#!/usr/bin/env bash
# Runs hostile and peer-style files, settings and saves through one or more
# builds of tintwell-cli and prints what each did, one block per build, so
# that a build from before a reader or save change can be set against one
# from after it. The files come from bench/hostile_files.py.
# Usage: bench/hostile-cli.sh CLI...   (KILL_ROUNDS=100 for the kill test)
# The read-only and owner cases need root (they run a save as nobody and
# give a file to nobody); without root they are left out.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=${KILL_ROUNDS:-100}

one() {
  local cli=$1 w
  w=$(mktemp -d /tmp/hostile.XXXXXX)
  chmod 755 "$w"
  python3 "$here/hostile_files.py" make "$w"
  cd "$w" || return
  # exit status and the first 110 characters of what the command said
  out() {
    "$@" > said 2>&1
    local rc=$?
    printf 'exit %s: %s' $rc "$(tr '\n' ' ' < said | sed "s|$w/||g; s/a\{20,\}/a…a/g" | cut -c1-110)"
  }
  pixels() { python3 "$here/hostile_files.py" pixels "$1" 2>&1; }
  mean() { python3 "$here/hostile_files.py" mean "$1" 2>&1; }
  for f in v5 v4-gap size-without-padding; do
    echo "convert $f.bmp | $(out "$cli" convert $f.bmp -o o-$f.bmp --quiet) | $(pixels o-$f.bmp)"
  done
  for f in negative zero-width zero-height; do echo "info $f.bmp | $(out "$cli" info $f.bmp)"; done
  for f in huge.bmp huge.tif; do
    echo "info $f under ulimit -v 2 GB | $(ulimit -v 2000000; out "$cli" info $f)"
  done
  echo "correct, default gamma | $(out "$cli" correct grad.bmp --gray 5,5,20,20 -o c.bmp --quiet) | $(mean c.bmp)"
  for c in gamma0 gamma-nan gamma-negative; do
    echo "correct --config $c.cfg | $(out "$cli" correct grad.bmp --gray 5,5,20,20 --config $c.cfg -o c-$c.bmp --quiet) | $(mean c-$c.bmp)"
  done
  "$cli" convert plain.bmp -o private.tif --quiet && chmod 600 private.tif
  echo "convert over a 0600 .tif | $(out "$cli" convert plain.bmp -o private.tif --quiet) | mode $(stat -c %a private.tif)"
  if [ "$(id -u)" = 0 ]; then
    mkdir shared && chmod 777 shared && cp plain.bmp shared/t.bmp && chown nobody shared/t.bmp && chmod 444 shared/t.bmp
    echo "as nobody, over a 0444 file of nobody's in a 0777 folder | $(out setpriv --reuid=nobody --regid=nogroup --clear-groups "$cli" convert grad.bmp -o shared/t.bmp --quiet) | $(cmp -s shared/t.bmp plain.bmp && echo kept || echo replaced)"
    cp plain.bmp owned.bmp && chown nobody:nogroup owned.bmp
    echo "as root, over a file of nobody's | $(out "$cli" convert grad.bmp -o owned.bmp --quiet) | owner $(stat -c %U owned.bmp)"
  fi
  mkdir long && local name
  name=$(printf 'a%.0s' $(seq 246)).bmp
  echo "a 250-character name | $(out "$cli" convert plain.bmp -o long/$name --quiet) | $(ls long | wc -l) file(s)"
  mkdir real && cp plain.bmp real/t.bmp && ln -s real/t.bmp link.bmp
  echo "over a symbolic link | $(out "$cli" convert grad.bmp -o link.bmp --quiet) | link.bmp: $(stat -c %F link.bmp), its target $(cmp -s real/t.bmp plain.bmp && echo unchanged || echo replaced)"
  for e in jpeg jpe tiff gif; do echo "convert -o x.$e | $(out "$cli" convert plain.bmp -o x.$e --quiet)"; done
  "$cli" convert plain.bmp -o x.jpg --quiet && cp x.jpg photo.jpeg
  echo "info photo.jpeg | $(out "$cli" info photo.jpeg)"
  # Saves killed at a random moment (SIGKILL), a 72 MB picture to TIFF, in
  # a folder of their own; then one more save 6 s later.
  mkdir kill && "$cli" resize 6000x4000 grad.bmp -o kill/src.bmp --quiet && "$cli" convert kill/src.bmp -o kill/out.tif --quiet
  local old intact=0 i pid
  old=$(md5sum < kill/out.tif)
  for i in $(seq "$rounds"); do
    "$cli" convert kill/src.bmp -o kill/out.tif --quiet & pid=$!
    sleep "$(printf '0.%03d' $((RANDOM % 250)))"; kill -9 $pid 2>/dev/null; wait $pid 2>/dev/null
    [ "$(md5sum < kill/out.tif)" = "$old" ] && intact=$((intact + 1))
  done
  local left size
  left=$(($(ls -A kill | wc -l) - 2)); size=$(du -sm kill | cut -f1)
  sleep 6; "$cli" convert kill/src.bmp -o kill/out.tif --quiet
  echo "$rounds saves killed | target intact $intact | $left file(s) left, folder $size MB (src and target 137 MB) | after one more save 6 s later: $(($(ls -A kill | wc -l) - 2)) left"
  cd /; rm -rf "$w"
}

clis=()
for cli in "$@"; do
  [ -x "$cli" ] || { echo "hostile-cli: $cli is not a program" >&2; exit 2; }
  clis+=("$(realpath "$cli")")
done
for cli in "${clis[@]}"; do
  echo "== $cli"
  one "$cli"
done
