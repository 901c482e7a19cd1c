#!/usr/bin/env python3
"""Makes quorvel_screens/world_map/world_land.txt, the built-in coastline.

Run once, by hand, with Debian's gmt and gmt-gshhg-low installed:
    tools/world_land/make_world_land.py > quorvel_screens/world_map/world_land.txt

The shorelines come out of `gmt coast -M` in pieces cut at the data's bins;
pieces are joined end to end into rings, simplified (Douglas-Peucker) and
written one ring a line: the ring's level (1 land, 2 lake), then
"lon lat" pairs in hundredths of a degree, each pair as the difference from
the one before.
"""
import subprocess, sys, math

TOLERANCE = 0.18   # degrees
MIN_AREA_KM2 = 3000

def segments():
    out = subprocess.run(['gmt', 'coast', '-Rd', '-Dc', '-M', '-W', '-A%d' % MIN_AREA_KM2],
                         capture_output=True, text=True, check=True).stdout
    seg, level = [], None
    for line in out.splitlines():
        if line.startswith('>'):
            if seg:
                yield level, seg
            seg, level = [], int(line.split()[-1])
            continue
        lon, lat = map(float, line.split()[:2])
        seg.append((lon, lat))
    if seg:
        yield level, seg

def key(p):
    return (round(p[0], 5), round(p[1], 5))

def join(pieces):
    rings, open_ = [], []
    for level, seg in pieces:
        if key(seg[0]) == key(seg[-1]):
            rings.append((level, seg))
        else:
            open_.append([level, seg])
    changed = True
    while changed:
        changed = False
        starts = {}
        for i, (lv, s) in enumerate(open_):
            starts.setdefault((lv, key(s[0])), i)
        for i, (lv, s) in enumerate(open_):
            if s is None:
                continue
            j = starts.get((lv, key(s[-1])))
            if j is not None and j != i and open_[j][1] is not None:
                s.extend(open_[j][1][1:])
                open_[j][1] = None
                changed = True
                if key(s[0]) == key(s[-1]):
                    rings.append((lv, s))
                    open_[i][1] = None
        open_ = [p for p in open_ if p[1] is not None]
    for lv, s in open_:
        # What is left runs across the date line (Antarctica): close it
        # along the bottom of the map.
        s = s + [(s[-1][0], -90.0), (s[0][0], -90.0), s[0]]
        rings.append((lv, s))
    return rings

def simplify(points, tol):
    if len(points) < 3:
        return points
    keep = [False] * len(points)
    keep[0] = keep[-1] = True
    stack = [(0, len(points) - 1)]
    while stack:
        a, b = stack.pop()
        ax, ay = points[a]; bx, by = points[b]
        dx, dy = bx - ax, by - ay
        norm = math.hypot(dx, dy)
        best, far = -1.0, -1
        for i in range(a + 1, b):
            px, py = points[i]
            d = math.hypot(px - ax, py - ay) if norm == 0 else abs(dy * (px - ax) - dx * (py - ay)) / norm
            if d > best:
                best, far = d, i
        if far >= 0 and best > tol:
            keep[far] = True
            stack += [(a, far), (far, b)]
    return [p for p, k in zip(points, keep) if k]

def main():
    rings = join(segments())
    out = sys.stdout
    out.write('# Built-in coastline: rings of GSHHG (crude) shorelines, simplified.\n')
    out.write('# level dlon dlat dlon dlat ... (hundredths of a degree, deltas)\n')
    for level, ring in rings:
        if level > 2:
            continue
        ring = simplify(ring, TOLERANCE)
        if len(ring) < 4:
            continue
        prev = (0, 0)
        parts = [str(level)]
        for lon, lat in ring[:-1]:
            p = (round(lon * 100), round(lat * 100))
            parts.append('%d %d' % (p[0] - prev[0], p[1] - prev[1]))
            prev = p
        out.write(' '.join(parts) + '\n')

main()
