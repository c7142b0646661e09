#!/usr/bin/env python3
"""Compares two screenshots of the same frame where only outlines may have moved a little.

A pixel of either picture passes when the other picture has a pixel of nearly the same colour
(every channel within --tolerance) no further than --radius pixels away (a square window); a
pixel that fails on either side is a real difference. Prints the count of differing pixels, the
count of failing ones and the box they lie in; exits 1 when any pixel fails. Writes, with --diff,
a picture of the failures in red over a dimmed copy of the first. Standard library only.

Usage: compare-shots.py A.png B.png [--radius 2] [--tolerance 8] [--diff OUT.png]
"""
import argparse
import struct
import sys
import zlib


def read_png(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        sys.exit(f'{path}: not a PNG')
    pos, idat, width = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if depth != 8 or colour not in (2, 6) or interlace:
                sys.exit(f'{path}: only 8-bit RGB or RGBA, not interlaced')
            channels = 3 if colour == 2 else 4
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line[x * channels + k] for x in range(width) for k in range(3)))
        prev = line
    return width, height, rows


def write_png(path, width, height, rows):
    raw = b''.join(b'\x00' + r for r in rows)
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


def near(rows, other, w, h, x, y, radius, tol):
    p = rows[y][3 * x:3 * x + 3]
    for yy in range(max(0, y - radius), min(h, y + radius + 1)):
        line = other[yy]
        for xx in range(max(0, x - radius), min(w, x + radius + 1)):
            q = line[3 * xx:3 * xx + 3]
            if abs(p[0] - q[0]) <= tol and abs(p[1] - q[1]) <= tol and abs(p[2] - q[2]) <= tol:
                return True
    return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('a')
    ap.add_argument('b')
    ap.add_argument('--radius', type=int, default=2)
    ap.add_argument('--tolerance', type=int, default=8)
    ap.add_argument('--diff')
    o = ap.parse_args()
    wa, ha, a = read_png(o.a)
    wb, hb, b = read_png(o.b)
    if (wa, ha) != (wb, hb):
        sys.exit(f'sizes differ: {wa}x{ha} and {wb}x{hb}')
    differ, failed = 0, []
    for y in range(ha):
        ra, rb = a[y], b[y]
        if ra == rb:
            continue
        for x in range(wa):
            pa, pb = ra[3 * x:3 * x + 3], rb[3 * x:3 * x + 3]
            if max(abs(pa[k] - pb[k]) for k in range(3)) <= o.tolerance:
                continue
            differ += 1
            if not near(a, b, wa, ha, x, y, o.radius, o.tolerance) or not near(b, a, wa, ha, x, y, o.radius, o.tolerance):
                failed.append((x, y))
    box = ''
    if failed:
        xs, ys = [p[0] for p in failed], [p[1] for p in failed]
        box = f', within x {min(xs)}..{max(xs)}, y {min(ys)}..{max(ys)} (from the top)'
    print(f'{o.b}: {differ} pixels differ by more than {o.tolerance}; {len(failed)} of them have no match within '
          f'{o.radius} px{box}')
    if o.diff:
        out = [bytearray(bytes(v // 3 for v in r)) for r in a]
        for x, y in failed:
            out[y][3 * x:3 * x + 3] = b'\xff\x00\x00'
        write_png(o.diff, wa, ha, [bytes(r) for r in out])
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
