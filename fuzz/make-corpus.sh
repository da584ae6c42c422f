#!/usr/bin/env bash
# Remakes the peer part of the seed corpora: small files from tiffcp and
# ImageMagick in the variants the reader takes, and a few it refuses. The
# files named ours-* come from our own writer (the writer tests' bitmaps) and
# those named fuzz-* were found by fuzzing; both are kept as they are. Then
# the BMP, JPEG, configuration and collection seeds. Run by hand; the corpora
# are committed.
set -euo pipefail
cd "$(dirname "$0")"
out=corpus/tiff_read
mkdir -p "$out"
find "$out" -name "*.tif" ! -name "ours-*" -delete
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
C=convert-im6.q16
$C -size 9x7 plasma:fractal -depth 8 -compress none "tiff:$tmp/src.tif"
$C -size 3000x2 gradient:red-blue -depth 8 -compress lzw "tiff:$out/wide-lzw.tif"
n=0
emit() { n=$((n + 1)); cp "$1" "$out/$(printf '%02d' $n)-$2.tif"; }
for opts in "-r 1" "-r 3 -B" "-c packbits -r 2" "-c packbits -B" "-c lzw -r 2" "-c lzw:2 -B" "-c lzw"; do
  tiffcp $opts "$tmp/src.tif" "$tmp/x.tif"; emit "$tmp/x.tif" "tiffcp${opts//[ :]/}"
done
for opts in "-type palette -colors 2" "-type palette -colors 16" "-type palette -colors 100 -compress rle" \
            "-type palette -colors 16 -compress lzw -define tiff:endian=msb" "-monochrome -depth 1" \
            "-colorspace cmyk" "-colorspace cmyk -compress lzw" "-compress lzw -define tiff:predictor=2" \
            "-colorspace gray" "-define tiff:tile-geometry=16x16" "-interlace plane" "-compress zip" \
            "-monochrome -depth 1 -compress group4"; do
  $C "$tmp/src.tif" $opts "tiff:$tmp/x.tif"; emit "$tmp/x.tif" "im${opts//[ :=-]/}"
done
$C "$tmp/src.tif" -monochrome -depth 1 -compress group4 "tiff:$tmp/g4.tif"
tiffcp -c none "$tmp/g4.tif" "$tmp/x.tif"; emit "$tmp/x.tif" "miniswhite"

# BMP: ImageMagick's three flavours, then the variants other writers make.
out=corpus/bmp_read
mkdir -p "$out"
find "$out" -name "*.bmp" ! -name "fuzz-*" -delete
$C "$tmp/src.tif" -type TrueColor "BMP:$out/im-v5.bmp"
$C "$tmp/src.tif" -type TrueColor "BMP3:$out/im-bmp3.bmp"
$C "$tmp/src.tif" -type TrueColor "BMP2:$out/im-os2.bmp"
$C "$tmp/src.tif" -type palette -colors 16 "BMP3:$out/im-palette16.bmp"
$C "$tmp/src.tif" -monochrome "BMP3:$out/im-mono.bmp"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def bmp(w, h, header=40, gap=0, size_image=0):
    row = (w * 24 + 31) // 32 * 4
    pix = bytes((i * 7) & 255 for i in range(row * abs(h)))
    ih = struct.pack('<IiiHHIIiiII', header, w, h, 1, 24, 0, size_image, 2835, 2835, 0, 0) + b'\xab' * (header - 40)
    body = ih + b'\xcd' * gap + pix
    return b'BM' + struct.pack('<IHHI', 14 + len(body), 0, 0, 14 + len(ih) + gap) + body
open(f'{out}/top-down.bmp', 'wb').write(bmp(5, -4))
open(f'{out}/v4-gap.bmp', 'wb').write(bmp(5, 4, 108, 6))
open(f'{out}/no-padding-size.bmp', 'wb').write(bmp(5, 4, size_image=60))
open(f'{out}/last-padding-left-out.bmp', 'wb').write(bmp(5, 4)[:-1])
PY

# JPEG: what cjpeg writes in its modes, and a CMYK file the reader refuses.
out=corpus/jpeg_read
mkdir -p "$out"
rm -f "$out"/*.jpg
$C "$tmp/src.tif" "ppm:$tmp/src.ppm"
cjpeg -quality 75 -outfile "$out/baseline.jpg" "$tmp/src.ppm"
cjpeg -progressive -outfile "$out/progressive.jpg" "$tmp/src.ppm"
cjpeg -grayscale -outfile "$out/grey.jpg" "$tmp/src.ppm"
cjpeg -arithmetic -outfile "$out/arithmetic.jpg" "$tmp/src.ppm"
cjpeg -restart 1 -sample 1x1 -optimize -outfile "$out/restart-444.jpg" "$tmp/src.ppm"
$C "$tmp/src.tif" -colorspace CMYK "jpg:$out/cmyk.jpg"

# Configuration block and collection file: as the program writes them.
python3 - corpus <<'PY'
import struct, sys
out = sys.argv[1]
def s(b): return struct.pack('<i', len(b)) + b
def ext(v):  # x87 extended: 1.0 and 0.5 only
    return {1.0: bytes(7) + b'\x80\xff\x3f', 0.5: bytes(7) + b'\x80\xfe\x3f'}[v]
def block(gamma=1.0, layer=0, coeff=1.0, state=2):
    b = bytearray(404)
    b[0] = 1; b[16:20] = struct.pack('<f', gamma); b[12:16] = struct.pack('<i', layer); b[20] = 1
    b[28:36] = struct.pack('<ii', 400, 400); b[36:42] = bytes([2, 2, 1, 1, 1, 1])
    b[44:48] = struct.pack('<i', 10); b[48:50] = struct.pack('<h', 1); b[52] = 1
    b[56:60] = struct.pack('<I', 0x80000008); b[60] = 15; b[61:76] = b'Times New Roman'
    b[320:324] = struct.pack('<i', 8); b[328:332] = struct.pack('<i', 1); b[336:346] = ext(coeff)
    b[352] = 1; b[356:360] = struct.pack('<i', 2); b[360:363] = b'\x01\x01\x01'
    b[368:376] = struct.pack('<ii', 1, 1); b[376] = 75; b[380:388] = struct.pack('<ii', 7, 1); b[388] = 1
    b[400] = state
    return bytes(b)
import os
os.makedirs(f'{out}/config_block', exist_ok=True)
head = s(b'TWCONF') + struct.pack('<i', 404)
open(f'{out}/config_block/defaults.cfg', 'wb').write(head + block() + s(b'/opt/tintwell/Images') + s(b''))
open(f'{out}/config_block/changed.cfg', 'wb').write(head + block(2.25, -7, 0.5, 0) + s(b'/home/u/pictures') + s(b'/home/u/c.col'))
open(f'{out}/config_block/example-block.cfg', 'wb').write(head + block(0.5, 100))
open(f'{out}/config_block/short-block.cfg', 'wb').write(s(b'TWCONF') + struct.pack('<i', 12) + block()[:12] + s(b'img') + s(b''))
os.makedirs(f'{out}/collection_file', exist_ok=True)
def item(sel, r, g, b, comment): return bytes([sel, r, g, b]) + s(comment)
open(f'{out}/collection_file/three.col', 'wb').write(
    s(b'MTW0001') + struct.pack('<i', 3) + item(1, 200, 100, 50, b'skin') + item(0, 0, 0, 0, b'') +
    item(0, 255, 255, 255, b'line 1\r\nline 2'))
open(f'{out}/collection_file/empty.col', 'wb').write(s(b'MTW0001') + struct.pack('<i', 0))
PY
