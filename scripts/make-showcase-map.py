#!/usr/bin/env python3
"""Writes the showcase's world map into workdir/modules/showcase/: world.qvbm (a 16 x 12 field of grass at
(100, 100, 7) by server id 100, stones (server id 104) along its edge, a house of 3 x 3 tiles and one town
whose temple lies on the field) and
world-houses.xml, the house's record. Item ids are those of the world files the script suites load."""
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
sys.path.insert(0, os.path.join(ROOT, 'fuzz', 'corpus'))
from seedfiles import node, u8, u16, u32  # noqa: E402


def text(s):
    return u16(len(s)) + s


def typed(kind, payload=b'', *children):
    return node(u8(kind) + payload, *children)


X, Y, Z, WIDTH, HEIGHT = 100, 100, 7, 16, 12
HOUSE_ID, TOWN_ID = 1, 1
HOUSE = {(x, y) for x in range(110, 113) for y in range(103, 106)}


def tile(x, y):
    payload = u8(x % 256) + u8(y % 256)
    if (x, y) in HOUSE:
        payload += u32(HOUSE_ID)
    payload += u8(9) + u16(100)
    items = []
    if x in (X, X + WIDTH - 1) or y in (Y, Y + HEIGHT - 1):
        items.append(typed(6, u16(104)))
    return typed(14 if (x, y) in HOUSE else 5, payload, *items)


def qvbm():
    tiles = [tile(x, y) for y in range(Y, Y + HEIGHT) for x in range(X, X + WIDTH)]
    area = typed(4, u16(X & 0xFF00) + u16(Y & 0xFF00) + u8(Z), *tiles)
    towns = typed(12, b'', typed(13, u32(TOWN_ID) + text(b'Showcase') + u16(104) + u16(104) + u8(Z)))
    attrs = u8(1) + text(b'The showcase world') + u8(11) + text(b'world-spawns.xml') + u8(13) + \
        text(b'world-houses.xml')
    root = u32(1) + u16(X + WIDTH) + u16(Y + HEIGHT) + u32(3) + u32(57)
    return u32(0) + typed(0, root, typed(2, attrs, area, towns))


HOUSES = '''<?xml version="1.0" encoding="UTF-8" ?>
<houses>
    <house name="Showcase House" houseid="1" entryx="111" entryy="106" entryz="7" rent="100" townid="1" size="9" guildhall="0" />
</houses>
'''


def main():
    out = os.path.join(ROOT, 'workdir', 'modules', 'showcase')
    with open(os.path.join(out, 'world.qvbm'), 'wb') as f:
        f.write(qvbm())
    with open(os.path.join(out, 'world-houses.xml'), 'w') as f:
        f.write(HOUSES)


if __name__ == '__main__':
    main()
