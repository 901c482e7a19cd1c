#!/usr/bin/env python3
"""Draws the app's mark (a ring with a tail) into assets/art/quorvel-mark.png.

Pure Python: 256 x 256 RGBA, 4 x 4 supersampling, a cyan-to-violet
gradient. Run from the repository root:
    python3 brisomar/tools/make_mark.py
"""
import math
import os
import struct
import zlib

SIZE = 256
SAMPLES = 4


def covered(x, y):
    cx = cy = 0.5
    d = math.hypot(x - cx, y - cy)
    if 0.27 <= d <= 0.40:
        return True
    # The tail: a bar from the ring towards the lower right corner.
    t = ((x - 0.62) + (y - 0.62)) / math.sqrt(2)
    n = abs((x - 0.62) - (y - 0.62)) / math.sqrt(2)
    return 0 <= t <= 0.24 and n <= 0.055


def colour(x, y):
    f = min(1.0, max(0.0, (x + y) / 2))
    a = (0x4E, 0xD1, 0xF5)
    b = (0x8B, 0x5C, 0xF6)
    return tuple(round(a[i] + (b[i] - a[i]) * f) for i in range(3))


def main():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / SIZE
                    y = (py + (sy + 0.5) / SAMPLES) / SIZE
                    hits += covered(x, y)
            r, g, b = colour(px / SIZE, py / SIZE)
            row += bytes([r, g, b, round(255 * hits / SAMPLES ** 2)])
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", raw) + chunk(b"IEND", b"")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "art", "quorvel-mark.png")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
