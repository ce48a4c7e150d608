#!/usr/bin/env python3
"""Writes the world files the script suites load, at client version 1098, beside this script.

world.spr: signature 0x5A17C0DE, a u32 count (version 1098 has wide sprite counts), three bytes per
coloured pixel (no alpha). Sprite 1 is opaque red; sprite 2 is empty (offset 0); sprite 3 is a
checkerboard whose pixels (x + y even) are (8x, 8y, 0x80); sprite 4 has no pixel data (transparent)."""
import os
import struct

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


def main():
    red = [(255, 0, 0)] * 1024
    checker = [(x * 8, y * 8, 0x80) if (x + y) % 2 == 0 else None for y in range(32) for x in range(32)]
    data = spr([record(runs(red)), None, record(runs(checker)), record(b'')])
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, 'world.spr'), 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
