#!/usr/bin/env bash
# Installs into a DESTDIR, checks the layout, validates the desktop file and
# the AppStream metainfo, then starts the installed program on Xvfb with an
# openbox window manager, opens two files through its command line and quits
# it with its shortcut. The files must have opened (they are in the recent
# list) and the settings must be in $XDG_CONFIG_HOME/tintwell/, nowhere in
# the installation.
# Usage: install-test.sh BUILD_DIR [SCREENSHOT.png]
set -euo pipefail
build=$(realpath "$1")
shot=${2:-}

fail() { echo "install-test: $*" >&2; exit 1; }
for tool in xvfb-run xdotool openbox desktop-file-validate appstreamcli xwd python3; do
  if ! command -v "$tool" >/dev/null; then
    # On CI a missing tool is a failure; on a desk it skips (scripts/install-deps installs them).
    [ "${CI:-}" = true ] && fail "$tool is not installed"
    echo "install-test: skipped, $tool is not installed (scripts/install-deps)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }
usr="$work/root/usr"
for f in bin/tintwell bin/tintwell-cli lib/tintwell/TIFF.so \
         share/applications/org.tintwell.Tintwell.desktop share/metainfo/org.tintwell.Tintwell.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.tintwell.Tintwell.svg share/icons/hicolor/48x48/apps/org.tintwell.Tintwell.png \
         share/icons/hicolor/256x256/apps/org.tintwell.Tintwell.png share/tintwell/Images share/doc/tintwell/help/index.html; do
  [ -e "$usr/$f" ] || fail "$f is not installed"
done
[ ! -e "$usr/bin/TIFF.so" ] || fail "the TIFF library lies beside the program"
# the built-in examples, their listings and pictures (made at build time)
for f in Example1.shw Example1.txt Example15.shw Series2.bmp Mug.tif Coffee.jpg; do
  [ -s "$usr/share/tintwell/Images/$f" ] || fail "Images/$f is not installed"
done
[ ! -e "$usr/bin/make_builtin_examples" ] || fail "the examples' generator is installed"
desktop-file-validate "$usr/share/applications/org.tintwell.Tintwell.desktop" || fail "desktop file invalid"
appstreamcli validate --no-net "$usr/share/metainfo/org.tintwell.Tintwell.metainfo.xml" || fail "metainfo invalid"

[ "$("$usr/bin/tintwell" --version)" = "Tintwell 3.86" ] || fail "--version"
"$usr/bin/tintwell" --help | grep -q "Usage: tintwell \[FILE...\]" || fail "--help"
if "$usr/bin/tintwell" --bogus 2>/dev/null; then fail "an unknown option was accepted"; fi

# A small 24-bit BMP, and a TIFF made from it by the installed command-line
# tool: that finds the TIFF library in lib/tintwell/ (no LD_LIBRARY_PATH).
python3 - "$work/pic.bmp" <<'PY'
import struct, sys
w, h = 40, 30
pad = b"\0" * ((4 - 3 * w % 4) % 4)
pixels = b"".join(b"".join(bytes(((x * 6) & 255, (y * 8) & 255, ((x + y) * 3) & 255)) for x in range(w)) + pad
                  for y in range(h))
head = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(head + info + pixels)
PY
home="$work/home"
mkdir -p "$home"
export HOME="$home" XDG_CONFIG_HOME="$home/config"
unset LD_LIBRARY_PATH
"$usr/bin/tintwell-cli" convert --quiet "$work/pic.bmp" -o "$work/pic.tif" || fail "tintwell-cli could not write TIFF"
"$usr/bin/tintwell-cli" info "$work/pic.tif" | grep -q "TIFF, 40 x 30 pixels" || fail "tintwell-cli could not read TIFF"

xvfb-run -a -s "-screen 0 1280x900x24" bash -s -- "$usr" "$work" "$shot" <<'XVFB' || fail "the installed program did not run as expected"
set -euo pipefail
usr=$1 work=$2 shot=$3
openbox >/dev/null 2>&1 & wm=$!
sleep 1
"$usr/bin/tintwell" "$work/pic.tif" "$work/pic.bmp" >"$work/program.log" 2>&1 & pid=$!
win=
for _ in $(seq 150); do
  win=$(xdotool search --onlyvisible --name '^Tintwell 3\.86$' 2>/dev/null | head -1) && [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "no main window" >&2; kill $pid; exit 1; }
sleep 2  # the files open after start-up
[ -z "$shot" ] || xwd -root -silent > "$work/screen.xwd"
xdotool windowactivate --sync "$win" key --clearmodifiers ctrl+q
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
if kill -0 $pid 2>/dev/null; then echo "the program did not quit with Ctrl+Q" >&2; kill $pid; exit 1; fi
wait $pid
kill $wm 2>/dev/null || true
XVFB
if [ -n "$shot" ] && [ -f "$work/screen.xwd" ]; then convert xwd:"$work/screen.xwd" "$shot"; fi

config="$XDG_CONFIG_HOME/tintwell"
[ -f "$config/Tintwell.cfg" ] || fail "settings were not kept in \$XDG_CONFIG_HOME/tintwell/"
[ -z "$(find "$work/root" -name 'Tintwell.*' -o -name Collection)" ] || fail "the program wrote into its installation"
grep -aq "$work/pic.tif" "$config/Tintwell.rcn" || fail "pic.tif did not open (through lib/tintwell/TIFF.so)"
grep -aq "$work/pic.bmp" "$config/Tintwell.rcn" || fail "pic.bmp did not open"
echo "install-test: passed"
