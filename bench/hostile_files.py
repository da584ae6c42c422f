#!/usr/bin/env python3
"""Hostile and peer-style input files for bench/hostile-cli.sh.

hostile_files.py make DIR      writes the files into DIR
hostile_files.py pixels FILE   how many of a 5 x 4 BMP's pixels differ from
                               the pattern the 5 x 4 files were made of
hostile_files.py mean FILE     mean of a BMP's pixel bytes
"""
import struct
import sys


def bmp(width, height, pixels, header_size=40, size_image=None, gap=0):
    row = (width * 3 + 3) // 4 * 4
    if size_image is None:
        size_image = row * abs(height)
    info = struct.pack('<IiiHHIIiiII', header_size, width, height, 1, 24, 0, size_image, 2835, 2835, 0, 0)
    if header_size > 40:
        extra = bytearray(header_size - 40)
        if header_size >= 108:
            extra[16:20] = b'BGRs'  # colour space sRGB
        info += bytes(extra)
    data = info + bytes(gap) + pixels
    return b'BM' + struct.pack('<IHHI', 14 + len(data), 0, 0, 14 + len(info) + gap) + data


def pattern(width, height):
    out = bytearray()
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += bytes(((x * 40 + 10) & 255, (y * 60 + 20) & 255, (x * 7 + y * 13 + 30) & 255))
        out += row + bytes((-len(row)) % 4)
    return bytes(out)


def tiff(width, height):
    """Little-endian RGB TIFF declaring width x height, one strip of 100 bytes."""
    tags = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, 8), (259, 3, 1, 1), (262, 3, 1, 2),
            (273, 4, 1, 16), (277, 3, 1, 3), (278, 4, 1, height), (279, 4, 1, 100)]
    body = bytearray(b'II*\0' + struct.pack('<I', 1016))
    body += struct.pack('<HHH', 8, 8, 8) + bytes(2) + bytes(range(100)) + bytes(900)
    body += struct.pack('<H', len(tags))
    for tag, kind, count, value in tags:
        body += struct.pack('<HHI', tag, kind, count)
        body += struct.pack('<HH', value, 0) if kind == 3 and count == 1 else struct.pack('<I', value)
    return bytes(body + bytes(4))


def config(gamma):
    """The default configuration file with another gamma (block offset 16)."""
    here = __file__.rsplit('/', 1)[0] if '/' in __file__ else '.'
    data = bytearray(open(f'{here}/../fuzz/corpus/config_block/defaults.cfg', 'rb').read())
    struct.pack_into('<f', data, 4 + 6 + 4 + 16, gamma)
    return bytes(data)


def make(folder):
    files = {
        'plain.bmp': bmp(5, 4, pattern(5, 4)),
        'v5.bmp': bmp(5, 4, pattern(5, 4), header_size=124),
        'v4-gap.bmp': bmp(5, 4, pattern(5, 4), header_size=108, gap=6),
        'size-without-padding.bmp': bmp(5, 4, pattern(5, 4), size_image=60),
        'huge.bmp': bmp(60000, 60000, bytes(1024 - 54), size_image=100),
        'negative.bmp': bmp(-100, -10, bytes(3000), size_image=3000),
        'zero-width.bmp': bmp(0, 10, bytes(64), size_image=64),
        'zero-height.bmp': bmp(10, 0, bytes(64), size_image=64),
        'huge.tif': tiff(60000, 60000),
        'gamma0.cfg': config(0.0),
        'gamma-nan.cfg': config(float('nan')),
        'gamma-negative.cfg': config(-2.0),
    }
    grad = bytearray()
    for y in range(30):
        row = bytearray()
        for x in range(40):
            row += bytes((x * 6, y * 8, (x + y) * 3))
        grad += row
    files['grad.bmp'] = bmp(40, 30, bytes(grad))
    for name, data in files.items():
        with open(f'{folder}/{name}', 'wb') as f:
            f.write(data)


def pixels_of(path):
    data = open(path, 'rb').read()
    offset = struct.unpack_from('<I', data, 10)[0]
    width, height = struct.unpack_from('<ii', data, 18)
    return data, offset, width, height


if __name__ == '__main__':
    what, arg = sys.argv[1], sys.argv[2]
    if what == 'make':
        make(arg)
    elif what == 'pixels':
        data, offset, width, height = pixels_of(arg)
        if (width, height) != (5, 4):
            sys.exit(f'{width} x {height} pixels')
        want = pattern(5, 4)
        wrong = sum(1 for y in range(4) for x in range(5)
                    if data[offset + y * 16 + x * 3:offset + y * 16 + x * 3 + 3] != want[y * 16 + x * 3:y * 16 + x * 3 + 3])
        print('pixels identical' if wrong == 0 else f'{wrong} of 20 pixels wrong')
    elif what == 'mean':
        data, offset, _, _ = pixels_of(arg)
        print(f'mean pixel byte {sum(data[offset:]) / (len(data) - offset):.1f}')
