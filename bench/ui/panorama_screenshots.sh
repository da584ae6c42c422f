#!/usr/bin/env bash
# Screenshots of the panorama window under Xvfb with openbox for the window
# frames. Usage: bench/ui/panorama_screenshots.sh OUTDIR
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(realpath -m "${1:-docs/screenshots}")
pics=$(mktemp -d)
trap 'rm -rf "$pics"' EXIT
# Three overlapping parts of one landscape-like picture (ImageMagick's plasma
# fractal with a fixed seed), as a camera panned over it would take them;
# the tour puts them back in place. The third is a little brighter, as a
# camera's exposure would make it, so that its seam shows.
convert-im6.q16 -size 1000x640 -seed 11 plasma:green-blue -blur 0x2 -type TrueColor "BMP3:$pics/logo.bmp"
convert-im6.q16 "$pics/logo.bmp" -crop 420x560+0+50 +repage -type TrueColor "BMP3:$pics/left.bmp"
convert-im6.q16 "$pics/logo.bmp" -crop 420x560+290+10 +repage -type TrueColor "BMP3:$pics/middle.bmp"
convert-im6.q16 "$pics/logo.bmp" -crop 420x560+580+70 +repage -modulate 106 -type TrueColor "BMP3:$pics/right.bmp"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "
  openbox >/dev/null 2>&1 & wm=\$!
  sleep 1
  '${BUILD_DIR:-build}/bin/panorama_tour' '$out' '$pics/left.bmp' '$pics/middle.bmp' '$pics/right.bmp'
  kill \$wm 2>/dev/null || true"
