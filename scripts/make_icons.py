#!/usr/bin/env python3
"""Draws the client's icon and writes the icon files under resources/icons.

The 32 x 32 image is the window's default icon: it is the first image of icon.ico and is also
written as raw RGBA (default_icon.rgba, 4096 bytes) for the program to compile in. The same
drawing, at the sizes of the hicolor icon theme, is what `cmake --install` puts under
share/icons/hicolor (hicolor/<size>x<size>/apps/no.kestrelwerk.veltrum.png). Run this again
after changing the drawing; the unit tests check that the files agree.
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons")
APP_ID = "no.kestrelwerk.veltrum"
# The application icon sizes of the hicolor theme's folders that desktops look in most.
HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 96, 128, 256, 512)


def coverage(distance):
    """Anti-aliased coverage of a pixel whose centre lies `distance` inside an edge."""
    return max(0.0, min(1.0, distance + 0.5))


def draw(size):
    """A rounded square in deep blue with a white "V"; the corners stay transparent."""
    pixels = bytearray()
    radius = size * 0.22
    stroke = size * 0.11
    top, bottom = size * 0.26, size * 0.76
    left, right, middle = size * 0.27, size * 0.73, size * 0.5
    strokes = [((left, top), (middle, bottom)), ((right, top), (middle, bottom))]
    for y in range(size):
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            # Signed distance to the rounded square (positive inside).
            dx = max(radius - px, px - (size - radius), 0.0)
            dy = max(radius - py, py - (size - radius), 0.0)
            inside = radius - math.hypot(dx, dy) if dx or dy else min(px, py, size - px, size - py)
            alpha = coverage(inside)
            # Vertical gradient from a lighter to a deeper blue.
            t = py / size
            r, g, b = 43 + (20 - 43) * t, 99 + (60 - 99) * t, 205 + (150 - 205) * t
            ink = 0.0
            for (ax, ay), (bx, by) in strokes:
                vx, vy = bx - ax, by - ay
                h = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
                d = math.hypot(px - ax - vx * h, py - ay - vy * h)
                ink = max(ink, coverage(stroke / 2 - d))
            r, g, b = (c + (255 - c) * ink for c in (r, g, b))
            pixels += bytes((round(r), round(g), round(b), round(alpha * 255)))
    return bytes(pixels)


def png(size, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def ico(images):
    """An .ico file whose entries are PNG-compressed, in the given order."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return head + entries + blobs


def icns(images):
    types = {16: b"icp4", 32: b"icp5", 64: b"icp6", 128: b"ic07", 256: b"ic08"}
    body = b"".join(types[s] + struct.pack(">I", len(d) + 8) + d for s, d in images if s in types)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    os.makedirs(OUT, exist_ok=True)
    drawn = {size: draw(size) for size in sorted({16, 24, 32, 48, 64, 128, 256, *HICOLOR_SIZES})}
    pngs = {size: png(size, rgba) for size, rgba in drawn.items()}
    files = {
        "default_icon.rgba": drawn[32],
        "32x32.png": pngs[32],
        "128x128.png": pngs[128],
        "128x128@2x.png": pngs[256],
        "icon.ico": ico([(s, pngs[s]) for s in (32, 16, 24, 48, 64, 256)]),
        "icon.icns": icns([(s, pngs[s]) for s in (16, 32, 64, 128, 256)]),
    }
    for size in HICOLOR_SIZES:
        files[f"hicolor/{size}x{size}/apps/{APP_ID}.png"] = pngs[size]
    for name, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(OUT, name)), exist_ok=True)
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
