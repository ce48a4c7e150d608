#!/usr/bin/env python3
"""Writes the world files the script suites load, at client version 1098, beside this script.

world.spr: signature 0x5A17C0DE, a u32 count (version 1098 has wide sprite counts), three bytes per
coloured pixel (no alpha). Sprite 1 is opaque red; sprite 2 is empty (offset 0); sprite 3 is a
checkerboard whose pixels (x + y even) are (8x, 8y, 0x80); sprite 4 has no pixel data (transparent).

world.dat: signature 0x7E5A0101 (content revision 0x0101), 32-bit sprite ids, animators after a phase
count above 1, creatures in frame groups; the attribute codes of 1000 and above (a key of 16 or more
is written as key + 1). Items 100 to 104, creature 1 (two groups), effect 1 and missile 1:
  100: ground of speed 150, minimap colour 210; 1 x 1, sprite 1.
  101: stackable, writable 300, writable once 50, light (7, 30), cloth slot 4, market record
       (category 3, trade as 101, show as 102, "gold coin", vocation 1, level 8); sprite 3.
  102: container, displacement (8, 8), elevation 16; 2 x 2 of real size 64, 3 phases, animator
       (async, 2 loops, start 0, durations 100, 100-200, 300); sprites 1 to 4 over again.
  103: no attributes; sprite 2 (empty).
  104: stackable; 2 x 2 of real size 64, sprite 1 in every cell (an exact size of 64).
  creature 1: group 0 (1 x 1, 2 layers, 4 patterns x, 1 phase) and group 1 (the same, 2 phases, a
       synchronous endless animator of 150 ms phases).
  effect 1: light (3, 215); 2 phases (animator 50 ms each, back and forth). missile 1: 3 x 3 patterns.
world.qvb: item types for version 1098 (3.57): server ids 100, 101, 102 and 104 (103 a placeholder),
client ids 100 to 103, names "grass", "gold coin", "chest" (writable) and "stone"."""
import os
import struct
import sys

# The node-tree encoding is the fuzz seeds' own.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', '..', 'fuzz', 'corpus'))
from seedfiles import node, u8, u16, u32  # noqa: E402

SIGNATURE = 0x5A17C0DE


def runs(pixels):
    """Run-length encodes 1024 pixels (None for transparent, else an RGB tuple)."""
    out = bytearray()
    p = 0
    while p < 1024:
        start = p
        while p < 1024 and pixels[p] is None:
            p += 1
        if p == 1024:
            break
        transparent = p - start
        coloured = []
        while p < 1024 and pixels[p] is not None:
            coloured.append(pixels[p])
            p += 1
        out += struct.pack('<HH', transparent, len(coloured))
        for rgb in coloured:
            out += bytes(rgb)
    return bytes(out)


def record(data):
    return b'\xff\x00\xff' + struct.pack('<H', len(data)) + data


def spr(sprites):
    """sprites: records, or None for an empty entry."""
    head = struct.pack('<II', SIGNATURE, len(sprites))
    offset = len(head) + 4 * len(sprites)
    table, body = bytearray(), bytearray()
    for rec in sprites:
        if rec is None:
            table += struct.pack('<I', 0)
        else:
            table += struct.pack('<I', offset + len(body))
            body += rec
    return head + bytes(table) + bytes(body)


def animator(asynchronous, loops, start, durations):
    out = u8(0 if asynchronous else 1) + struct.pack('<ib', loops, start)
    for low, high in durations:
        out += u32(low) + u32(high)
    return out


def group(width, height, layers, px, py, pz, phases, sprites, timing=b'', real=None):
    out = u8(width) + u8(height)
    if width > 1 or height > 1:
        out += u8(real)
    out += u8(layers) + u8(px) + u8(py) + u8(pz) + u8(phases) + timing
    assert len(sprites) == width * height * layers * px * py * pz * phases
    return out + b''.join(u32(s) for s in sprites)


def entry(attributes, *groups, grouped=False):
    out = b''.join(bytes([code]) + value for code, value in attributes) + b'\xff'
    if grouped:
        out += u8(len(groups)) + b''.join(u8(kind) + g for kind, g in groups)
    else:
        out += groups[0]
    return out


def dat():
    market = u16(3) + u16(101) + u16(102) + u16(len(b'gold coin')) + b'gold coin' + u16(1) + u16(8)
    items = [
        entry([(0, u16(150)), (29, u16(210))], group(1, 1, 1, 1, 1, 1, 1, [1])),
        entry([(5, b''), (8, u16(300)), (9, u16(50)), (22, u16(7) + u16(30)), (33, u16(4)), (34, market)],
              group(1, 1, 1, 1, 1, 1, 1, [3])),
        entry([(4, b''), (25, u16(8) + u16(8)), (26, u16(16))],
              group(2, 2, 1, 1, 1, 1, 3, [1, 2, 3, 4] * 3,
                    animator(True, 2, 0, [(100, 100), (100, 200), (300, 300)]), real=64)),
        entry([], group(1, 1, 1, 1, 1, 1, 1, [2])),
        entry([(5, b'')], group(2, 2, 1, 1, 1, 1, 1, [1] * 4, real=64)),
    ]
    creature = entry([], (0, group(1, 1, 2, 4, 1, 1, 1, [1, 3] * 4)),
                     (1, group(1, 1, 2, 4, 1, 1, 2, [1, 3] * 8, animator(False, 0, 0, [(150, 150)] * 2))),
                     grouped=True)
    effect = entry([(22, u16(3) + u16(215))], group(1, 1, 1, 1, 1, 1, 2, [1, 3], animator(True, -1, 0, [(50, 50)] * 2)))
    missile = entry([], group(1, 1, 1, 3, 3, 1, 1, [1] * 9))
    head = u32(0x7E5A0101) + u16(99 + len(items)) + u16(1) + u16(1) + u16(1)
    return head + b''.join(items) + creature + effect + missile


def qvb():
    def item(server, client, name, writable=False):
        attrs = u8(16) + u16(2) + u16(server) + u8(17) + u16(2) + u16(client)
        attrs += u8(18) + u16(len(name)) + name
        if writable:
            attrs += u8(29) + u16(0)
        return node(u8(1) + u32(0) + attrs)

    root = u8(0) + u32(0) + u8(1) + u16(140) + u32(3) + u32(57) + u32(0) + bytes(128)
    children = [item(100, 100, b'grass'), item(101, 101, b'gold coin'), item(102, 102, b'chest', True),
                item(104, 103, b'stone')]
    return u32(0) + node(root, *children)


def main():
    red = [(255, 0, 0)] * 1024
    checker = [(x * 8, y * 8, 0x80) if (x + y) % 2 == 0 else None for y in range(32) for x in range(32)]
    data = spr([record(runs(red)), None, record(runs(checker)), record(b'')])
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, 'world.spr'), 'wb') as f:
        f.write(data)
    with open(os.path.join(here, 'world.dat'), 'wb') as f:
        f.write(dat())
    with open(os.path.join(here, 'world.qvb'), 'wb') as f:
        f.write(qvb())


if __name__ == '__main__':
    main()
