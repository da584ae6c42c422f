#!/usr/bin/env python3
"""Writes three example files and their pictures byte by byte, from the file
layout alone (not through the program's own writer), into FOLDER:

  Example1.shw, Example2.shw, Example3.shw, pic1.bmp, pic2.bmp, pic3.bmp
  marks.txt: per example, its picture and the tintwell-cli arguments that make
             the same marks ("Example1 pic1.bmp correct --white L,T,R,B").

A drag from picture pixel (x0, y0) to (x1, y1) marks the rectangle
x0,y0,x1,y1 (right and bottom exclusive) at 1:1, and x0,y0,x1+1,y1+1 when the
picture is zoomed in, as a hand's drag does.
"""
import struct
import sys
from pathlib import Path

# Actions and anchors, by their codes in the file.
DOWN, UP, CLICK, MOVE = 0, 1, 2, 8
TOP_LEFT, CHILD_IMAGE = 1, 4
ZOOM_IN, START, WHITE, GRAY, BLACK = 13, 23, 34, 35, 36


def stream_string(b: bytes) -> bytes:
    return struct.pack("<i", len(b)) + b


def mouse(action, anchor, x, y, window=-1):
    # kind, action, anchor, padding, X, Y, WindowNumber, ScaleX, ScaleY,
    # 20 bytes of anchor data, 2 bytes of padding: 40 bytes.
    rec = struct.pack("<BBBBiiiBB", 0, action, anchor, 0, x, y, window, 0, 0) + bytes(20) + bytes(2)
    assert len(rec) == 40
    return rec


def note(ms, text: bytes):
    return struct.pack("<B3si", 1, b"\0\0\0", ms) + stream_string(text)


def delay(ms):
    return struct.pack("<B3si", 2, b"\0\0\0", ms)


def open_file(name: bytes):
    return struct.pack("<B3s", 3, b"\0\0\0") + stream_string(name)


def header(title: bytes):
    # Version, recorded screen, tool-bar reference, panel reference (0: no
    # scaling), window state (normal), 3 padding bytes, reserved int32,
    # 51-byte zero-terminated title, 1 padding byte: 80 bytes.
    assert len(title) <= 50
    h = struct.pack("<iiiiiB3si", 4, 640, 480, 0, 0, 0, b"\0\0\0", 0) + title.ljust(51, b"\0") + b"\0"
    assert len(h) == 80
    return h


def settings():
    # A configuration block of size 0 changes no setting; an empty collection.
    return stream_string(b"TWCONF") + struct.pack("<i", 0) + stream_string(b"MTW0001") + struct.pack("<i", 0)


def example(title: bytes, commands):
    return b"TWSHOW" + header(title) + struct.pack("<i", len(commands)) + b"".join(commands) + settings()


def bmp(width, height, pixel):
    """A 24-bit bottom-up BMP; pixel(x, y) gives (r, g, b), y = 0 the top row."""
    row = (width * 3 + 3) // 4 * 4
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        data += line + bytes(row - len(line))
    info = struct.pack("<iiiHHiiiiii", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    file_header = struct.pack("<2siHHi", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    return file_header + info + bytes(data)


def scene(width, height, paper, ink, cast):
    """A picture with a colour cast: a sheet of paper, a dark patch, a grey
    patch and a textured background."""
    def pixel(x, y):
        if paper[0] <= x < paper[2] and paper[1] <= y < paper[3]:
            base = (228, 214, 176)
        elif ink[0] <= x < ink[2] and ink[1] <= y < ink[3]:
            base = (34, 40, 58)
        elif width // 2 <= x < width // 2 + 20 and height - 30 <= y < height - 10:
            base = (120, 112, 98)
        else:
            base = (60 + (x * 130) // width, 50 + (y * 120) // height, 90 + ((x * 7 + y * 13) % 60))
        return tuple(max(0, min(255, c + d + ((x * 31 + y * 17) % 9) - 4)) for c, d in zip(base, cast))
    return pixel


def main(folder: Path):
    folder.mkdir(parents=True, exist_ok=True)
    marks = []

    # 1: reference white dragged on the paper, Start.
    (folder / "pic1.bmp").write_bytes(bmp(150, 100, scene(150, 100, (20, 15, 75, 55), (100, 60, 140, 90), (10, -5, -25))))
    w = 1
    (folder / "Example1.shw").write_bytes(example(b"Reference white, by hand", [
        open_file(b"pic1.bmp"),
        mouse(MOVE, WHITE, 8, 8), mouse(CLICK, WHITE, 8, 8),
        mouse(MOVE, CHILD_IMAGE, 25, 20, w), mouse(DOWN, CHILD_IMAGE, 25, 20, w),
        mouse(MOVE, CHILD_IMAGE, 65, 50, w), mouse(UP, CHILD_IMAGE, 65, 50, w),
        mouse(MOVE, START, 10, 8), mouse(CLICK, START, 10, 8),
    ]))
    marks.append("Example1 pic1.bmp correct --white 25,20,65,50")

    # 2: white and black, a two-line note between them, Start.
    (folder / "pic2.bmp").write_bytes(bmp(131, 97, scene(131, 97, (10, 10, 60, 45), (80, 50, 125, 90), (-20, 5, 20))))
    (folder / "Example2.shw").write_bytes(example(b"White and black", [
        open_file(b"pic2.bmp"),
        mouse(MOVE, WHITE, 8, 8), mouse(CLICK, WHITE, 8, 8),
        mouse(MOVE, CHILD_IMAGE, 15, 14, w), mouse(DOWN, CHILD_IMAGE, 15, 14, w),
        mouse(MOVE, CHILD_IMAGE, 55, 40, w), mouse(UP, CHILD_IMAGE, 55, 40, w),
        note(300, b"Now the black:\r\nthe dark patch."),
        mouse(MOVE, BLACK, 8, 8), mouse(CLICK, BLACK, 8, 8),
        mouse(MOVE, CHILD_IMAGE, 85, 55, w), mouse(DOWN, CHILD_IMAGE, 85, 55, w),
        mouse(MOVE, CHILD_IMAGE, 120, 85, w), mouse(UP, CHILD_IMAGE, 120, 85, w),
        mouse(MOVE, START, 10, 8), mouse(CLICK, START, 10, 8),
    ]))
    marks.append("Example2 pic2.bmp correct --white 15,14,55,40 --black 85,55,120,85")

    # 3: the picture zoomed in twice by the Zoom In tool, then white and grey
    # dragged on the zoomed (and, where needed, scrolled) picture, a delay,
    # Start.
    (folder / "pic3.bmp").write_bytes(bmp(170, 120, scene(170, 120, (100, 12, 160, 50), (15, 70, 60, 110), (15, 0, -30))))
    (folder / "Example3.shw").write_bytes(example(b"Zoomed in, white and grey", [
        open_file(b"pic3.bmp"),
        mouse(MOVE, ZOOM_IN, 8, 8), mouse(CLICK, ZOOM_IN, 8, 8),
        mouse(MOVE, CHILD_IMAGE, 120, 30, w), mouse(CLICK, CHILD_IMAGE, 120, 30, w),
        mouse(MOVE, CHILD_IMAGE, 120, 30, w), mouse(CLICK, CHILD_IMAGE, 120, 30, w),
        mouse(MOVE, WHITE, 8, 8), mouse(CLICK, WHITE, 8, 8),
        mouse(MOVE, CHILD_IMAGE, 105, 16, w), mouse(DOWN, CHILD_IMAGE, 105, 16, w),
        mouse(MOVE, CHILD_IMAGE, 150, 45, w), mouse(UP, CHILD_IMAGE, 150, 45, w),
        mouse(MOVE, GRAY, 8, 8), mouse(CLICK, GRAY, 8, 8),
        mouse(MOVE, CHILD_IMAGE, 87, 92, w), mouse(DOWN, CHILD_IMAGE, 87, 92, w),
        mouse(MOVE, CHILD_IMAGE, 102, 108, w), mouse(UP, CHILD_IMAGE, 102, 108, w),
        delay(200),
        mouse(MOVE, START, 10, 8), mouse(CLICK, START, 10, 8),
    ]))
    # Zoomed in, the corner that moves takes in the pixel under the pointer.
    marks.append("Example3 pic3.bmp correct --white 105,16,151,46 --gray 87,92,103,109")

    (folder / "marks.txt").write_text("\n".join(marks) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: hand_written_examples.py FOLDER")
    main(Path(sys.argv[1]))
