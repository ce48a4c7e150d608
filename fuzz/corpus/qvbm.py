#!/usr/bin/env python3
"""Writes the seed files of fuzz_qvbm into qvbm/: map files like the round trips' (tiles with grounds, flags,
a house tile, a letter, a bag in a bag, towns, waypoints), each variant close to a branch of the reader.
Server ids 100 to 109 are known, 103 writable."""
from seedfiles import START, END, escape, node, u8, u16, u32, write_seeds


def text(s):
    return u16(len(s)) + s


def typed(kind, payload=b'', *children):
    return node(u8(kind) + payload, *children)


def item(server, attrs=b'', *children):
    return typed(6, u16(server) + attrs, *children)


def tile(x, y, attrs=b'', *items, house=None):
    if house is None:
        return typed(5, u8(x) + u8(y) + attrs, *items)
    return typed(14, u8(x) + u8(y) + u32(house) + attrs, *items)


def area(x, y, z, *tiles):
    return typed(4, u16(x) + u16(y) + u8(z), *tiles)


def qvbm(*children, version=2, major=0, minor=0, attrs=None, identifier=b'\0\0\0\0'):
    if attrs is None:
        attrs = u8(1) + text(b'a small world') + u8(11) + text(b'world-spawns.xml') + u8(13) + text(b'world-houses.xml')
    root_payload = u32(version) + u16(512) + u16(256) + u32(major) + u32(minor)
    return identifier + typed(0, root_payload, typed(2, attrs, *children))


GROUND = u8(9) + u16(100)
BAG = item(104, u8(15) + u8(1) + u8(23) + u32(2), item(101), item(104, u8(23) + u32(1), item(101)))
TOWNS = typed(12, b'', typed(13, u32(2) + text(b'Ashby') + u16(100) + u16(100) + u8(7)),
              typed(13, u32(1) + text(b'Brook') + u16(120) + u16(90) + u8(7)))
WAYPOINTS = typed(15, b'', typed(16, text(b'gate') + u16(99) + u16(101) + u8(7)),
                  typed(16, text(b'well') + u16(100) + u16(101) + u8(7)))
WORLD = [area(0, 0, 7, tile(100, 100, u8(3) + u32(41) + GROUND, item(101)),
              tile(101, 100, GROUND, item(102), house=5),
              tile(102, 100, b'', item(103, u8(6) + text(b'dear reader')))),
         area(256, 0, 6, tile(44, 100, b'', BAG)), area(0, 0, 6, tile(255, 100, GROUND)), TOWNS, WAYPOINTS]

SEEDS = {
    'world.qvbm': qvbm(*WORLD),
    'identifier.qvbm': qvbm(*WORLD, identifier=b'QVBM'),
    'version-1.qvbm': qvbm(*WORLD[:-1], version=1),
    'version-1-waypoints.qvbm': qvbm(*WORLD, version=1),
    'version-4.qvbm': qvbm(version=4),
    'newer-items.qvbm': qvbm(*WORLD, major=11, minor=99),
    'bad-attribute.qvbm': qvbm(attrs=u8(7) + text(b'x')),
    'house-edge.qvbm': qvbm(area(65280, 65280, 7, tile(255, 255, GROUND, house=3)), area(0, 0, 16, tile(1, 1, GROUND, house=3))),
    'moveable-in-house.qvbm': qvbm(area(0, 0, 7, tile(1, 1, GROUND, item(101), item(102), house=9))),
    'bad-tile-attribute.qvbm': qvbm(area(0, 0, 7, tile(1, 1, u8(7) + u32(1)))),
    'bad-node.qvbm': qvbm(area(0, 0, 7, typed(6)), typed(9)),
    'deep-bag.qvbm': qvbm(area(0, 0, 7, tile(1, 1, b'', item(104, u8(23) + u32(1), item(104, u8(23) + u32(1), item(104, u8(23) + u32(1), item(101))))))),
    'nested.qvbm': b'\0\0\0\0' + bytes([START, 0]) * 2000,
    'cut.qvbm': qvbm(*WORLD)[:-17],
    'short.qvbm': b'QV',
}


def main():
    write_seeds('qvbm', SEEDS)


if __name__ == '__main__':
    main()
