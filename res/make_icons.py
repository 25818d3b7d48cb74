#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Lanternmoss developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the program icon: three black cubes with white tops stacked as a
pyramid, lettered M, F and C in cyan, on a background dithered from blue at
the top to white at the bottom.

Writes icon_pixels.h (the 16, 32 and 64 pixel icons compiled into the
program), and the PNGs (16 to 256 pixels) and the SVG that are installed into the
hicolor icon theme."""

import pathlib
import struct
import zlib

LETTERS = {  # 3 x 5 pixel letters, scaled up for the larger sizes
    "M": ["X.X", "XXX", "XXX", "X.X", "X.X"],
    "F": ["XXX", "X..", "XX.", "X..", "X.."],
    "C": [".XX", "X..", "X..", "X..", ".XX"],
}
SMALL_LETTERS = {  # 3 x 3, for the 16 x 16 image
    "M": ["XXX", "XXX", "X.X"],
    "F": ["XXX", "XX.", "X.."],
    "C": ["XXX", "X..", "XXX"],
}
PALETTE = {"b": "#0000C0", "w": "#FFFFFF", "k": "#000000", "c": "#00FFFF", "g": "#808080"}

# size: (cube width = height, depth, letters, letter scale, the three fronts' corners)
LAYOUTS = {
    16: (5, 2, SMALL_LETTERS, 1, [(5, 2), (1, 10), (8, 10)]),
    32: (10, 3, LETTERS, 1, [(10, 4), (3, 18), (16, 18)]),
    48: (15, 4, LETTERS, 2, [(15, 6), (5, 27), (25, 27)]),
    64: (20, 6, LETTERS, 3, [(19, 8), (5, 36), (33, 36)]),
}


def background(size):
    # Ordered dither: each row's share of blue falls from top to bottom.
    bayer = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]
    rows = []
    for y in range(size):
        blue_share = 1.0 - y / (size - 1)
        rows.append(["b" if bayer[y % 4][x % 4] < blue_share * 16 else "w" for x in range(size)])
    return rows


def cube(img, fx, fy, w, d, glyph, scale):
    """A cube whose front face has its top left corner at (fx, fy)."""
    h = w
    for i in range(1, d + 1):  # the top, slanting up to the right
        for x in range(w):
            img[fy - i][fx + i + x] = "w"
        img[fy - i][fx + i] = "k"
    for j in range(1, d + 1):  # the shaded right side
        for y in range(h):
            img[fy - j + y + 1][fx + w - 1 + j] = "g" if j < d else "k"
    for y in range(h):  # the black front
        for x in range(w):
            img[fy + y][fx + x] = "k"
    gw, gh = len(glyph[0]) * scale, len(glyph) * scale
    gx, gy = fx + (w - gw) // 2, fy + (h - gh) // 2
    for y in range(gh):
        for x in range(gw):
            if glyph[y // scale][x // scale] == "X":
                img[gy + y][gx + x] = "c"


def draw(size):
    img = background(size)
    w, d, font, scale, corners = LAYOUTS[size]
    for (fx, fy), letter in zip(corners, "MFC"):
        cube(img, fx, fy, w, d, font[letter], scale)
    return img


def pixels(images):
    # 0xAARRGGBB words, row by row: Qt takes them as they are, with no
    # image format to decode at start-up.
    # REUSE-IgnoreStart
    out = ["// SPDX-FileCopyrightText: 2026 The Lanternmoss developers",
           "// SPDX-License-Identifier: GPL-3.0-or-later",
           "// Drawn by make_icons.py; do not edit.", "", "#pragma once", ""]
    # REUSE-IgnoreEnd
    for size, img in images:
        words = [f"0xFF{PALETTE[p][1:]}" for row in img for p in row]
        rows = [", ".join(words[i:i + 8]) for i in range(0, len(words), 8)]
        out.append(f"inline constexpr unsigned int kIcon{size}[{size} * {size}] = {{")
        out += [f"    {row}," for row in rows]
        out.append("};")
        out.append("")
    return "\n".join(out)


def png(img):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    size = len(img)
    raw = b"".join(b"\0" + b"".join(bytes.fromhex(PALETTE[p][1:]) for p in row) for row in img)
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def svg(img):
    size = len(img)
    rects = []
    for y, row in enumerate(img):
        x = 0
        while x < size:  # one rectangle per run of a colour
            end = x
            while end < size and row[end] == row[x]:
                end += 1
            rects.append(f'<rect x="{x}" y="{y}" width="{end - x}" height="1" fill="{PALETTE[row[x]]}"/>')
            x = end
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}" shape-rendering="crispEdges">\n' + "\n".join(rects) + "\n</svg>\n")


here = pathlib.Path(__file__).parent
(here / "icon_pixels.h").write_text(pixels([(size, draw(size)) for size in (16, 32, 64)]))
for size in LAYOUTS:
    image = draw(size)
    (here / "icons" / f"{size}").mkdir(parents=True, exist_ok=True)
    (here / "icons" / f"{size}" / "io.github.lanternmoss.lanternmoss.png").write_bytes(png(image))
# The large sizes are the 64 x 64 image with each pixel made a block, so the
# pixel drawing stays crisp.
for factor in (2, 4):
    large = [[pixel for pixel in row for _ in range(factor)] for row in draw(64) for _ in range(factor)]
    (here / "icons" / f"{64 * factor}").mkdir(parents=True, exist_ok=True)
    (here / "icons" / f"{64 * factor}" / "io.github.lanternmoss.lanternmoss.png").write_bytes(png(large))
(here / "icons" / "io.github.lanternmoss.lanternmoss.svg").write_text(svg(draw(64)))
