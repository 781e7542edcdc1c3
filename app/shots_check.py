#!/usr/bin/env python3
"""Checks a screenshot run's pictures, with the standard library alone.

  shots_check.py SHOTS_DIR REFERENCE_DIR [--update] [--png OUT_DIR]

Every name of names.txt (in REFERENCE_DIR) must be a 1024x768 BMP (24 or
32 bits) in SHOTS_DIR. Each reference PNG in REFERENCE_DIR is compared with
the BMP of the same name: below the status bar, the mean channel difference
and the share of pixels far off must stay small (meters and the focus ring's
pulse move from run to run; a moved, missing or recoloured element does not
pass).
A picture whose page body is empty fails, except the scenes of plugin_only.txt
(in REFERENCE_DIR), which need a modulation plug-in that may not be installed.
--update writes the references from this run; --png writes every picture as
PNG into OUT_DIR for viewing.
"""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 1024, 768
MEAN_LIMIT = 0.3        # mean of the largest channel difference per pixel
FAR_LIMIT = 0.002       # share of pixels more than 40 off
BODY_COLOURS = 100      # fewer distinct colours below the status bar: an empty page


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError("not a BMP")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    if (width, abs(height)) != (WIDTH, HEIGHT) or bpp not in (24, 32):
        raise ValueError("%dx%d at %d bits" % (width, height, bpp))
    step = bpp // 8
    stride = (WIDTH * step + 3) // 4 * 4
    if len(data) < offset + stride * HEIGHT:
        raise ValueError("cut short")
    rows = []
    for y in range(HEIGHT):
        src = HEIGHT - 1 - y if height > 0 else y
        start = offset + src * stride
        px = data[start:start + WIDTH * step]
        row = bytearray(WIDTH * 3)
        row[0::3] = px[2::step]
        row[1::3] = px[1::step]
        row[2::3] = px[0::step]
        rows.append(bytes(row))
    return rows


def write_png(path, rows):
    raw = b"".join(b"\x00" + r for r in rows)
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, len(rows), 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack_from(">IIBB", body)
            if depth != 8 or colour != 2:
                raise ValueError("only 8-bit RGB references")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        prev = line
    return rows


def body_colours(rows):
    """Distinct colours on a coarse grid between the status bar and the footer."""
    seen = set()
    for r in rows[70:720:4]:
        for x in range(0, len(r), 12):
            seen.add(r[x:x + 3])
    return len(seen)


STATUS_BAR_ROWS = 70    # the status bar's load figure and clock change every run


def compare(a, b):
    total, far = 0, 0
    for ra, rb in zip(a[STATUS_BAR_ROWS:], b[STATUS_BAR_ROWS:]):
        if ra == rb:
            continue
        for x in range(0, len(ra), 3):
            d = max(abs(ra[x] - rb[x]), abs(ra[x + 1] - rb[x + 1]), abs(ra[x + 2] - rb[x + 2]))
            total += d
            far += d > 40
    n = WIDTH * (HEIGHT - STATUS_BAR_ROWS)
    return total / n, far / n


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    shots, refs = argv[1], argv[2]
    update = "--update" in argv
    png_out = argv[argv.index("--png") + 1] if "--png" in argv else None
    with open(os.path.join(refs, "names.txt")) as f:
        names = [line.strip() for line in f if line.strip()]
    # Scenes that show a page only a modulation plug-in fills.
    with open(os.path.join(refs, "plugin_only.txt")) as f:
        plugin_only = set(line.strip() for line in f if line.strip())
    failed = 0
    pictures = {}
    for name in names:
        path = os.path.join(shots, name + ".bmp")
        try:
            pictures[name] = read_bmp(path)
        except (OSError, ValueError) as e:
            print("FAIL: %s: %s" % (path, e))
            failed += 1
    extra = sorted(set(n[:-4] for n in os.listdir(shots) if n.endswith(".bmp")) - set(names))
    if extra:
        print("FAIL: pictures not in the script: %s" % ", ".join(extra))
        failed += 1
    for name, rows in pictures.items():
        if name not in plugin_only and body_colours(rows) < BODY_COLOURS:
            print("FAIL: %s shows an empty page body" % name)
            failed += 1
    if png_out:
        os.makedirs(png_out, exist_ok=True)
        for name, rows in pictures.items():
            write_png(os.path.join(png_out, name + ".png"), rows)
    for ref in sorted(n for n in os.listdir(refs) if n.endswith(".png")):
        name = ref[:-4]
        if name not in pictures:
            continue
        if update:
            write_png(os.path.join(refs, ref), pictures[name])
            continue
        mean, far = compare(read_png(os.path.join(refs, ref)), pictures[name])
        ok = mean <= MEAN_LIMIT and far <= FAR_LIMIT
        print("%s: %s mean %.3f, far %.4f" % ("ok" if ok else "FAIL", name, mean, far))
        failed += not ok
    print("%d pictures, %s" % (len(pictures), "all good" if not failed else "%d failures" % failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
