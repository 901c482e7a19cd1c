#!/usr/bin/env python3
"""Screens of the hosting checks, with the standard library only.

  screen.py shot OUT.png
      grabs the whole X screen ($DISPLAY) with xwd and writes a PNG.
  screen.py crop PNG OUT X Y W H
      writes the W×H part of PNG at X, Y to OUT.
  screen.py button PNG X0 X1 [Y0]
      prints "x y", the middle of the first filled light button (the
      primary button) found between columns X0 and X1 from row Y0 down.
"""
import struct
import subprocess
import sys
import zlib


def read_xwd(data):
    fields = struct.unpack(">25I", data[:100])
    header_size = fields[0]
    width, height = fields[4], fields[5]
    byte_order = fields[7]
    bits_per_pixel = fields[11]
    bytes_per_line = fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32):
        raise SystemExit("xwd_png: only 24 or 32 bits a pixel are handled, not %d" % bits_per_pixel)
    step = bits_per_pixel // 8
    offset = header_size + ncolors * 12
    fmt = "<I" if byte_order == 0 else ">I"

    def shift(mask):
        s = 0
        while mask and not mask & 1:
            mask >>= 1
            s += 1
        return s

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = []
    for y in range(height):
        start = offset + y * bytes_per_line
        line = data[start:start + width * step]
        if step == 3:
            pad = b"\x00"
            line = b"".join((line[i:i + 3] + pad) if byte_order == 0 else (pad + line[i:i + 3])
                            for i in range(0, len(line), 3))
        out = bytearray(b"\x00")
        for (px,) in struct.iter_unpack(fmt, line):
            out += bytes(((px & red_mask) >> rs, (px & green_mask) >> gs, (px & blue_mask) >> bs))
        rows.append(bytes(out))
    return width, height, b"".join(rows)


def write_png(path, width, height, raw):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def read_png(path):
    """The RGB rows of a PNG written by write_png."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3 + 1
    return width, height, [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]


def find_button(path, x0, x1, y0=0):
    """The middle of the first run of rows, at least 15 high, that have over
    40 near-white pixels between x0 and x1."""
    width, height, rows = read_png(path)
    x1 = min(x1, width - 1)
    run_start = None
    for y in range(y0, height):
        row = rows[y]
        xs = [x for x in range(x0, x1 + 1) if min(row[3 * x:3 * x + 3]) >= 215]
        light = len(xs) > 40
        if light and run_start is None:
            run_start, left, right = y, min(xs), max(xs)
        elif light:
            left, right = min(left, min(xs)), max(right, max(xs))
        elif run_start is not None:
            if y - run_start >= 15:
                return (left + right) // 2, (run_start + y) // 2
            run_start = None
    return None


if __name__ == "__main__":
    if sys.argv[1] == "shot":
        dump = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
        w, h, raw = read_xwd(dump)
        write_png(sys.argv[2], w, h, raw)
    elif sys.argv[1] == "crop":
        x, y, w, h = (int(v) for v in sys.argv[4:8])
        _, _, rows = read_png(sys.argv[2])
        raw = b"".join(b"\x00" + rows[r][3 * x:3 * (x + w)] for r in range(y, y + h))
        write_png(sys.argv[3], w, h, raw)
    elif sys.argv[1] == "button":
        found = find_button(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]),
                            int(sys.argv[5]) if len(sys.argv) > 5 else 0)
        if not found:
            sys.exit(1)
        print("%d %d" % found)
    else:
        sys.exit("usage: screen.py shot OUT.png | button PNG X0 X1 [Y0]")
