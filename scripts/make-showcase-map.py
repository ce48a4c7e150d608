#!/usr/bin/env python3
"""Writes the showcase's world map into workdir/modules/showcase/: world.qvbm and world-houses.xml. The map is a
19 x 15 field around (109, 107, 7): grass with a pond, trees, and a walled house of 3 x 3 wooden floor tiles lit by a
lamp, its door in the south wall; one town, "Showcase", whose temple is the centre. Item ids and the item types'
version are those of make-showcase-world.py, which writes the data files the map is read with. Another module
directory to write into may be named."""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, 'fuzz', 'corpus'))
from seedfiles import node, u8, u16, u32  # noqa: E402

spec = importlib.util.spec_from_file_location('makeshowcaseworld', os.path.join(HERE, 'make-showcase-world.py'))
world = importlib.util.module_from_spec(spec)
spec.loader.exec_module(world)
ID = world.ID


def text(s):
    return u16(len(s)) + s


def typed(kind, payload=b'', *children):
    return node(u8(kind) + payload, *children)


CX, CY, Z = 109, 107, 7
HALF_WIDTH, HALF_HEIGHT = 9, 7
HOUSE_ID, TOWN_ID = 1, 1
# Offsets from the centre: the house's inside, its walls around it, the door's gap in the south wall.
INSIDE = {(x, y) for x in range(-5, -2) for y in range(2, 5)}
WALLS = {(x, y) for x in range(-6, -1) for y in range(1, 6)} - INSIDE
DOOR = (-4, 5)
LAMP = (-4, 3)
TREES = {(-3, -4), (-5, -2), (6, 3), (2, 5), (7, -5), (-8, 6)}


def pond(x, y):
    return (x - 4) ** 2 + (y + 3) ** 2 < 7


def tile(x, y):
    ax, ay = CX + x, CY + y
    payload = u8(ax % 256) + u8(ay % 256)
    house = (x, y) in INSIDE
    if house:
        payload += u32(HOUSE_ID)
    ground = 'floor' if house or (x, y) == DOOR else 'water' if pond(x, y) else 'grass'
    payload += u8(9) + u16(ID[ground])
    items = []
    if (x, y) in WALLS and (x, y) != DOOR:
        items.append(typed(6, u16(ID['wall'])))
    if (x, y) in TREES:
        items.append(typed(6, u16(ID['tree'])))
    if (x, y) == LAMP:
        items.append(typed(6, u16(ID['lamp'])))
    return typed(14 if house else 5, payload, *items)


def qvbm():
    tiles = [tile(x, y) for y in range(-HALF_HEIGHT, HALF_HEIGHT + 1) for x in range(-HALF_WIDTH, HALF_WIDTH + 1)]
    area = typed(4, u16(CX & 0xFF00) + u16(CY & 0xFF00) + u8(Z), *tiles)
    towns = typed(12, b'', typed(13, u32(TOWN_ID) + text(b'Showcase') + u16(CX) + u16(CY) + u8(Z)))
    attrs = u8(1) + text(b'The showcase world') + u8(11) + text(b'world-spawns.xml') + u8(13) + \
        text(b'world-houses.xml')
    # Version 1, the size, the item types' major and minor version (3.57).
    root = u32(1) + u16(CX + HALF_WIDTH + 1) + u16(CY + HALF_HEIGHT + 1) + u32(3) + u32(57)
    return u32(0) + typed(0, root, typed(2, attrs, area, towns))


def houses():
    ex, ey = CX + DOOR[0], CY + DOOR[1] + 1
    return ('<?xml version="1.0" encoding="UTF-8" ?>\n<houses>\n'
            f'    <house name="Showcase House" houseid="{HOUSE_ID}" entryx="{ex}" entryy="{ey}" entryz="{Z}" '
            f'rent="100" townid="{TOWN_ID}" size="{len(INSIDE)}" guildhall="0" />\n</houses>\n')


def main(out=os.path.join(ROOT, 'workdir', 'modules', 'showcase')):
    with open(os.path.join(out, 'world.qvbm'), 'wb') as f:
        f.write(qvbm())
    with open(os.path.join(out, 'world-houses.xml'), 'w') as f:
        f.write(houses())


if __name__ == '__main__':
    # Another module directory to write into may be named.
    main(*sys.argv[1:2])
