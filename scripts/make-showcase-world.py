#!/usr/bin/env python3
"""Writes the showcase's world data, at client version 1098, into workdir/modules/showcase/world/:
world.spr and world.dat in the formats of the script suites' generator (tests/scriptapi/lua/world/make-world.py),
whose writers it uses, and world.qvb, the item types the map file names. The item ids (client and server alike)
are the ITEMS table's, from 100: grass, water (grounds), wall, tree, lamp (light 6 in colour 215), floor (a wooden
ground); make-showcase-map.py takes them from here. Creature 1: a 1 x 1 figure, one layer, four directions. Another
module directory to write into may be named."""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
spec = importlib.util.spec_from_file_location('makeworld', os.path.join(ROOT, 'tests', 'scriptapi', 'lua', 'world',
                                                                           'make-world.py'))
world = importlib.util.module_from_spec(spec)
spec.loader.exec_module(world)
u8, u16, u32, node = world.u8, world.u16, world.u32, world.node


def picture(fn):
    return [fn(x, y) for y in range(32) for x in range(32)]


def grass(x, y):
    return (40, 120 + (x * 7 + y * 13) % 24, 40)


def water(x, y):
    return (30, 60, 160 + 30 * ((x + 2 * y) // 6 % 2))


def wall(x, y):
    mortar = y % 8 == 0 or (x + (8 if y // 8 % 2 else 0)) % 16 == 0
    return (90, 90, 96) if mortar else (150, 140, 130)


def tree(x, y):
    dx, dy = x - 16, y - 12
    if dx * dx + dy * dy < 120:
        return (20, 90 + (x + y) % 3 * 10, 30)
    if 14 <= x <= 17 and y >= 20:
        return (100, 60, 30)
    return None


def lamp(x, y):
    if 14 <= x <= 17 and y >= 14:
        return (60, 60, 60)
    dx, dy = x - 16, y - 10
    return (255, 230, 120) if dx * dx + dy * dy < 25 else None


def floor(x, y):
    seam = y % 8 == 7 or (x + 11 * (y // 8)) % 32 == 0
    return (90, 60, 35) if seam else (150, 105, 60 + (x * 5 + y // 8 * 9) % 14)


def figure(direction):
    def draw(x, y):
        dx, dy = x - 16, y - 8
        if dx * dx + dy * dy < 20:
            return (230, 190, 150)
        if 11 <= x <= 20 and 13 <= y <= 26:
            return [(180, 40, 40), (40, 120, 180), (60, 160, 60), (160, 120, 40)][direction]
        if 12 <= x <= 19 and 27 <= y <= 30:
            return (50, 40, 30)
        return None
    return draw


# Attribute codes below 16 are written as they are; the light (21) as 22.
GROUND, ON_TOP, NOT_WALKABLE, NOT_MOVEABLE, BLOCK_PROJECTILE, LIGHT = 0, 3, 12, 13, 14, 22

# name, dat attributes, picture: ids from 100 in this order.
ITEMS = [
    ('grass', [(GROUND, u16(150))], grass),
    ('water', [(GROUND, u16(300)), (NOT_WALKABLE, b'')], water),
    ('wall', [(NOT_WALKABLE, b''), (NOT_MOVEABLE, b''), (BLOCK_PROJECTILE, b'')], wall),
    ('tree', [(NOT_WALKABLE, b''), (NOT_MOVEABLE, b''), (ON_TOP, b'')], tree),
    ('lamp', [(NOT_MOVEABLE, b''), (LIGHT, u16(6) + u16(215))], lamp),
    ('floor', [(GROUND, u16(120))], floor),
]
ID = {name: 100 + i for i, (name, _, _) in enumerate(ITEMS)}
CREATURE = 1


def qvb():
    """Item types for version 1098 (3.57), server id = client id, each named."""
    def item(id, name):
        attrs = u8(16) + u16(2) + u16(id) + u8(17) + u16(2) + u16(id) + u8(18) + u16(len(name)) + name
        return node(u8(1) + u32(0) + attrs)

    root = u8(0) + u32(0) + u8(1) + u16(140) + u32(3) + u32(57) + u32(0) + bytes(128)
    return u32(0) + node(root, *[item(ID[name], name.encode()) for name, _, _ in ITEMS])


def main(module=os.path.join(ROOT, 'workdir', 'modules', 'showcase')):
    sprites = [picture(draw) for _, _, draw in ITEMS] + [picture(figure(d)) for d in range(4)]
    data = world.spr([world.record(world.runs(s)) for s in sprites])
    one = lambda sprite: world.group(1, 1, 1, 1, 1, 1, 1, [sprite])
    items = [world.entry(attrs, one(i + 1)) for i, (_, attrs, _) in enumerate(ITEMS)]
    first = len(ITEMS) + 1
    creature = world.entry([], (0, world.group(1, 1, 1, 4, 1, 1, 1, list(range(first, first + 4)))), grouped=True)
    head = u32(0x7E5A0101) + u16(99 + len(items)) + u16(CREATURE) + u16(0) + u16(0)
    out = os.path.join(module, 'world')
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, 'world.spr'), 'wb') as f:
        f.write(data)
    with open(os.path.join(out, 'world.dat'), 'wb') as f:
        f.write(head + b''.join(items) + creature)
    with open(os.path.join(out, 'world.qvb'), 'wb') as f:
        f.write(qvb())


if __name__ == '__main__':
    # Another module directory to write into may be named.
    main(*sys.argv[1:2])
