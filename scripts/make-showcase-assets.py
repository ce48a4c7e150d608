#!/usr/bin/env python3
# Draws the showcase module's pictures, its 5 x 7 bitmap font and its cursors, and writes their descriptors.
# The client reads the generated files at run time, so they are checked in; run this again after a change.
import math
import struct
import zlib
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent / 'workdir' / 'modules' / 'showcase'


def png(path, width, height, texel):
    rows = b''.join(b'\0' + b''.join(bytes(clamp(texel(x, y))) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows, 9)) +
                     chunk(b'IEND', b''))


def clamp(rgba):
    return tuple(max(0, min(255, int(round(c)))) for c in rgba)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


# A frame with a light outer edge, a dark inner edge and a vertical gradient: the nine-slice source of panels and
# buttons (size s, border b).
def frame(top, bottom, edge, s, b):
    def texel(x, y):
        d = min(x, y, s - 1 - x, s - 1 - y)
        if d == 0:
            return edge + (255,)
        if d == 1:
            return mix(edge, (0, 0, 0), 0.55) + (255,)
        return mix(top, bottom, y / (s - 1)) + (255,)
    return texel


# The showcase picture: a dusk sky, a low sun, two ranges of hills and a lake.
def picture(x, y):
    w, h = 160, 100
    sky = mix((40, 50, 110), (240, 150, 90), y / 60)
    sun = math.hypot(x - 112, y - 52)
    colour = mix((255, 230, 150), sky, min(1, max(0, (sun - 12) / 3)))
    far = 58 + 8 * math.sin(x / 13.0) + 4 * math.sin(x / 5.0 + 1)
    near = 70 + 10 * math.sin(x / 21.0 + 2) + 3 * math.sin(x / 7.0)
    if y > far:
        colour = mix((70, 60, 110), (50, 45, 80), (y - far) / 30)
    if y > near:
        colour = mix((40, 90, 60), (20, 50, 35), (y - near) / 30)
    if y > 84:
        ripple = 0.5 + 0.5 * math.sin(x / 3.0 + y * 1.7)
        colour = mix((30, 60, 110), (90, 120, 170), ripple * (1 - (y - 84) / 16))
    return colour + (255,)


def spark(x, y):
    d = math.hypot(x - 7.5, y - 7.5) / 7.5
    return (255, 255, 255, 255 * max(0, 1 - d) ** 1.5)


# A six-pointed star for the title bar.
def emblem(x, y):
    dx, dy = x - 7.5, y - 7.5
    r, a = math.hypot(dx, dy), math.atan2(dy, dx)
    edge = 4 + 3 * abs(math.cos(3 * a)) ** 4
    inside = min(1, max(0, edge - r + 0.5))
    return (255, 210, 90, 255 * inside)


# Button symbols: a burst, a circle and a cross, 12 x 12, white.
def symbol(kind):
    def texel(x, y):
        dx, dy = x - 5.5, y - 5.5
        r = math.hypot(dx, dy)
        if kind == 'burst':
            a = math.atan2(dy, dx)
            on = r < 2.5 or (r < 6 and abs(math.sin(4 * a)) < 0.25)
        elif kind == 'ring':
            on = 3 <= r <= 5.2
        else:
            on = (abs(dx - dy) < 1.2 or abs(dx + dy) < 1.2) and r < 6
        return (255, 255, 255, 255 if on else 0)
    return texel


# The arrow cursor: 32 x 32, a white arrow with a black outline, the hot spot at its tip.
def cursor(x, y):
    def inside(px, py):
        return (px >= 0 and py >= px and py <= 15 and px <= 10 and py - px <= 15 - px * 0.45) or \
               (4 <= py <= 20 and px >= py * 0.35 and px <= 3 + (py - 12) * 0.4 and py >= 12 and px <= 9)
    if inside(x, y):
        return (255, 255, 255, 255)
    if any(inside(x + ox, y + oy) for ox in (-1, 0, 1) for oy in (-1, 0, 1)):
        return (0, 0, 0, 255)
    return (0, 0, 0, 0)


# The text cursor: 32 x 32, a black I-beam with a white edge, the hot spot at the middle of its stem.
def text_cursor(x, y):
    def inside(px, py):
        return (px == 15 and 9 <= py <= 22) or (py in (8, 23) and 12 <= px <= 18 and px != 15)
    if inside(x, y):
        return (0, 0, 0, 255)
    if any(inside(x + ox, y + oy) for ox in (-1, 0, 1) for oy in (-1, 0, 1)):
        return (255, 255, 255, 255)
    return (0, 0, 0, 0)


# 5 x 7 glyphs, one row of five bits per entry; lower case uses the capitals.
GLYPHS = {
    '!': [4, 4, 4, 4, 4, 0, 4], '"': [10, 10, 0, 0, 0, 0, 0], '\'': [4, 4, 0, 0, 0, 0, 0],
    '(': [2, 4, 8, 8, 8, 4, 2], ')': [8, 4, 2, 2, 2, 4, 8], '+': [0, 4, 4, 31, 4, 4, 0],
    ',': [0, 0, 0, 0, 6, 4, 8], '-': [0, 0, 0, 31, 0, 0, 0], '.': [0, 0, 0, 0, 0, 12, 12],
    '/': [1, 1, 2, 4, 8, 16, 16], ':': [0, 12, 12, 0, 12, 12, 0], '?': [14, 17, 1, 2, 4, 0, 4],
    '0': [14, 17, 19, 21, 25, 17, 14], '1': [4, 12, 4, 4, 4, 4, 14], '2': [14, 17, 1, 2, 4, 8, 31],
    '3': [31, 2, 4, 2, 1, 17, 14], '4': [2, 6, 10, 18, 31, 2, 2], '5': [31, 16, 30, 1, 1, 17, 14],
    '6': [6, 8, 16, 30, 17, 17, 14], '7': [31, 1, 2, 4, 8, 8, 8], '8': [14, 17, 17, 14, 17, 17, 14],
    '9': [14, 17, 17, 15, 1, 2, 12],
    'A': [14, 17, 17, 31, 17, 17, 17], 'B': [30, 17, 17, 30, 17, 17, 30], 'C': [14, 17, 16, 16, 16, 17, 14],
    'D': [28, 18, 17, 17, 17, 18, 28], 'E': [31, 16, 16, 30, 16, 16, 31], 'F': [31, 16, 16, 30, 16, 16, 16],
    'G': [14, 17, 16, 23, 17, 17, 15], 'H': [17, 17, 17, 31, 17, 17, 17], 'I': [14, 4, 4, 4, 4, 4, 14],
    'J': [7, 2, 2, 2, 2, 18, 12], 'K': [17, 18, 20, 24, 20, 18, 17], 'L': [16, 16, 16, 16, 16, 16, 31],
    'M': [17, 27, 21, 21, 17, 17, 17], 'N': [17, 17, 25, 21, 19, 17, 17], 'O': [14, 17, 17, 17, 17, 17, 14],
    'P': [30, 17, 17, 30, 16, 16, 16], 'Q': [14, 17, 17, 17, 21, 18, 13], 'R': [30, 17, 17, 30, 20, 18, 17],
    'S': [15, 16, 16, 14, 1, 1, 30], 'T': [31, 4, 4, 4, 4, 4, 4], 'U': [17, 17, 17, 17, 17, 17, 14],
    'V': [17, 17, 17, 17, 17, 10, 4], 'W': [17, 17, 17, 21, 21, 21, 10], 'X': [17, 17, 10, 4, 10, 17, 17],
    'Y': [17, 17, 10, 4, 4, 4, 4], 'Z': [31, 1, 2, 4, 8, 16, 31],
}


def font(x, y):
    c = 32 + (y // 8) * 16 + x // 6
    rows = GLYPHS.get(chr(c).upper()) if c < 127 else None
    gx, gy = x % 6, y % 8
    on = rows is not None and gx < 5 and gy < 7 and rows[gy] >> (4 - gx) & 1
    return (255, 255, 255, 255 if on else 0)


def main():
    images = OUT / 'images'
    png(images / 'panel.png', 24, 24, frame((58, 66, 92), (36, 40, 58), (120, 132, 170), 24, 8))
    png(images / 'inset.png', 12, 12, frame((22, 26, 38), (30, 34, 50), (70, 78, 104), 12, 4))
    png(images / 'button.png', 12, 12, frame((92, 110, 160), (60, 72, 112), (170, 185, 230), 12, 4))
    png(images / 'button-hover.png', 12, 12, frame((120, 140, 196), (80, 96, 146), (210, 220, 250), 12, 4))
    png(images / 'button-pressed.png', 12, 12, frame((44, 52, 84), (66, 78, 120), (150, 160, 200), 12, 4))
    png(images / 'picture.png', 160, 100, picture)
    png(images / 'spark.png', 16, 16, spark)
    png(images / 'emblem.png', 16, 16, emblem)
    for kind in ('burst', 'ring', 'cross'):
        png(images / (kind + '.png'), 12, 12, symbol(kind))
    png(OUT / 'fonts' / 'tiny.png', 16 * 6, 6 * 8, font)
    (OUT / 'fonts' / 'tiny.qvfont').write_text('Font\n  name: tiny\n  texture: tiny.png\n  glyph-size: 6 8\n'
                                               '  height: 8\n  spacing: 1 1\n  space-width: 4\n')
    png(OUT / 'cursors' / 'arrow.png', 32, 32, cursor)
    png(OUT / 'cursors' / 'text.png', 32, 32, text_cursor)
    (OUT / 'cursors' / 'cursors.qvml').write_text('Cursors\n  arrow\n    image: arrow.png\n    hot-spot: 0 0\n'
                                                  '  text\n    image: text.png\n    hot-spot: 15 15\n')


if __name__ == '__main__':
    main()
