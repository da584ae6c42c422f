#!/usr/bin/env bash
# Screenshots of the GUI shell under Xvfb. Usage: bench/ui/screenshots.sh OUTDIR
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(realpath -m "${1:-build/screenshots}")
pics=$(mktemp -d)
trap 'rm -rf "$pics"' EXIT
# ImageMagick's built-in pictures, as 24-bit BMP files.
convert-im6.q16 logo: -resize 200% -type TrueColor "BMP3:$pics/logo.bmp"
convert-im6.q16 wizard: -type TrueColor "BMP3:$pics/wizard.bmp"
convert-im6.q16 rose: -type TrueColor "BMP3:$pics/rose.bmp"
# SANE's test backend stands in for a scanner.
printf 'test\n' > "$pics/dll.conf"
printf 'number_of_devices 1\n' > "$pics/test.conf"
export SANE_CONFIG_DIR="$pics"
# No print server: the print dialog offers the PDF file, the same on every machine.
export CUPS_SERVER=/nonexistent
xvfb-run -a -s "-screen 0 ${SCREEN:-1280x1024}x24" \
  "${BUILD_DIR:-build}/bin/screenshot_tour" "$out" "$pics/logo.bmp" "$pics/wizard.bmp" "$pics/rose.bmp"
