#!/usr/bin/env python3
"""Writes the seed files of fuzz_qvcm into qvcm/: client map files like the round trips' (tiles of items by
client id, a tile of no items), each variant close to a branch of the reader."""
import struct
from seedfiles import write_seeds

END = struct.pack('<HHB', 65535, 65535, 255)


def header(version=1, world=b'Vale', signature=b'QVCM', data_start=None, dat=0):
    description = b'QVCM 1.0'
    rest = struct.pack('<HI', version, 0) + struct.pack('<H', len(description)) + description + \
        struct.pack('<IH', dat, 1098) + struct.pack('<H', len(world)) + world
    start = 6 + len(rest) if data_start is None else data_start
    return signature + struct.pack('<H', start) + rest


def record(x, y, z, *items):
    return struct.pack('<HHB', x, y, z) + b''.join(struct.pack('<HB', i, c) for i, c in items) + \
        struct.pack('<H', 65535)


WORLD = record(100, 100, 7, (100, 1), (104, 1)) + record(101, 100, 7) + record(5, 6, 0, (105, 1), (104, 7)) + \
    record(40000, 100, 7, (100, 1))

SEEDS = {
    'world.qvcm': header() + WORLD + END,
    'no-world.qvcm': header(world=b'') + WORLD + END,
    'bad-ids.qvcm': header() + record(10, 10, 7, (100, 0), (0, 0), (9999, 0), (104, 3)) + END,
    'off-map.qvcm': header() + record(10, 10, 16, (100, 0)) + record(65535, 0, 7, (100, 0)) + END,
    'other-dat.qvcm': header(dat=12345) + WORLD + END,
    'version-2.qvcm': header(version=2) + END,
    'signature.qvcm': header(signature=b'QVCX') + END,
    'far-start.qvcm': header(data_start=65535) + END,
    'no-end.qvcm': header() + WORLD,
    'cut-record.qvcm': header() + WORLD[:-3],
}


def main():
    write_seeds('qvcm', SEEDS)


if __name__ == '__main__':
    main()
