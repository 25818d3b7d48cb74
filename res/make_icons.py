#!/usr/bin/env python3
"""Draws the program icon: three black cubes with white tops stacked as a
pyramid, lettered M, F and C in cyan, on a background dithered from blue at
the top to white at the bottom. Writes icon-16.xpm and icon-32.xpm."""

import pathlib

LETTERS = {  # 3 x 5 pixel letters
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


def background(size):
    # Ordered dither: each row's share of blue falls from top to bottom.
    bayer = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]
    rows = []
    for y in range(size):
        blue_share = 1.0 - y / (size - 1)
        rows.append(["b" if bayer[y % 4][x % 4] < blue_share * 16 else "w" for x in range(size)])
    return rows


def cube(img, fx, fy, w, h, d, letter, font):
    """A cube whose front face has its top left corner at (fx, fy)."""
    for i in range(1, d + 1):  # the top, slanting up to the right
        for x in range(w):
            img[fy - i][fx + i + x] = "w"
        img[fy - i][fx + i] = "k"
    for x in range(w):
        img[fy - d - 1 + 1][fx + d + x] = "w"
    for j in range(1, d + 1):  # the shaded right side
        for y in range(h):
            img[fy - j + y + 1][fx + w - 1 + j] = "g" if j < d else "k"
    for y in range(h):  # the black front
        for x in range(w):
            img[fy + y][fx + x] = "k"
    glyph = font[letter]
    gx = fx + (w - len(glyph[0])) // 2
    gy = fy + (h - len(glyph)) // 2
    for y, row in enumerate(glyph):
        for x, pixel in enumerate(row):
            if pixel == "X":
                img[gy + y][gx + x] = "c"


def draw(size):
    img = background(size)
    if size == 32:
        w, h, d, font = 10, 10, 3, LETTERS
        cube(img, 10, 4, w, h, d, "M", font)
        cube(img, 3, 18, w, h, d, "F", font)
        cube(img, 16, 18, w, h, d, "C", font)
    else:
        w, h, d, font = 5, 5, 2, SMALL_LETTERS
        cube(img, 5, 2, w, h, d, "M", font)
        cube(img, 1, 10, w, h, d, "F", font)
        cube(img, 8, 10, w, h, d, "C", font)
    return img


def xpm(size, img):
    name = f"icon_{size}"
    lines = [f'"{size} {size} {len(PALETTE)} 1"']
    lines += [f'"{k} c {v}"' for k, v in PALETTE.items()]
    lines += ['"' + "".join(row) + '"' for row in img]
    return "/* XPM */\nstatic const char *" + name + "[] = {\n" + ",\n".join(lines) + "\n};\n"


here = pathlib.Path(__file__).parent
for size in (16, 32):
    (here / f"icon-{size}.xpm").write_text(xpm(size, draw(size)))
