#!/usr/bin/env python3
"""Writes the showcase's world data, at client version 1098, into workdir/modules/showcase/world/:
world.spr and world.dat in the formats of the script suites' generator (tests/scriptapi/lua/world/make-world.py),
whose writers it uses. Items from 100: grass, water (grounds), wall, tree, lamp (light 6 in colour 215);
creature 1: a 1 x 1 figure, one layer, four directions."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
spec = importlib.util.spec_from_file_location('makeworld', os.path.join(ROOT, 'tests', 'scriptapi', 'lua', 'world',
                                                                           'make-world.py'))
world = importlib.util.module_from_spec(spec)
spec.loader.exec_module(world)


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


def main():
    sprites = [picture(f) for f in (grass, water, wall, tree, lamp)] + [picture(figure(d)) for d in range(4)]
    data = world.spr([world.record(world.runs(s)) for s in sprites])
    one = lambda sprite: world.group(1, 1, 1, 1, 1, 1, 1, [sprite])
    u16 = world.u16
    items = [
        world.entry([(0, u16(150))], one(1)),
        world.entry([(0, u16(300)), (12, b'')], one(2)),
        world.entry([(12, b''), (14, b'')], one(3)),
        world.entry([(12, b''), (3, b'')], one(4)),
        world.entry([(22, u16(6) + u16(215))], one(5)),
    ]
    creature = world.entry([], (0, world.group(1, 1, 1, 4, 1, 1, 1, [6, 7, 8, 9])), grouped=True)
    head = world.u32(0x7E5A0101) + u16(99 + len(items)) + u16(1) + u16(0) + u16(0)
    out = os.path.join(ROOT, 'workdir', 'modules', 'showcase', 'world')
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, 'world.spr'), 'wb') as f:
        f.write(data)
    with open(os.path.join(out, 'world.dat'), 'wb') as f:
        f.write(head + b''.join(items) + creature)


if __name__ == '__main__':
    main()
