#!/usr/bin/env python3
"""Writes the seed files of fuzz_dat into dat/: two bytes of client version offset from 740, a feature
byte (bit 0 32-bit sprite ids, bit 1 animators, bit 2 creature frame groups), a category byte, then one
entry; each seed close to a branch of the reader."""
import struct
from seedfiles import write_seeds


def head(version, features, category):
    return struct.pack('<HBB', version - 740, features, category)


def group(width, height, layers, px, py, pz, phases, wide, timing=b'', real=64):
    out = bytes([width, height])
    if width > 1 or height > 1:
        out += bytes([real])
    out += bytes([layers, px, py, pz, phases]) + timing
    count = width * height * layers * px * py * pz * phases
    return out + b''.join(struct.pack('<I' if wide else '<H', 1 + i % 7) for i in range(count))


def animator(phases, asynchronous=True, loops=0, start=0):
    out = bytes([0 if asynchronous else 1]) + struct.pack('<ib', loops, start)
    return out + b''.join(struct.pack('<II', 100 + i, 200 + i) for i in range(phases))


SEEDS = {
    'plain-860.bin': head(860, 0, 0) + b'\x00\x64\x00\x05\xff' + group(1, 1, 1, 1, 1, 1, 1, False),
    'codes-740.bin': head(740, 0, 0) + b'\x05\x06\x10\x03\x00\xd7\x00\x14\xff'
                     + bytes([1, 1, 1, 1, 1, 1]) + struct.pack('<H', 3),
    'chargeable-780.bin': head(780, 0, 0) + b'\x08\x09\x2c\x01\xff' + group(2, 1, 2, 1, 1, 1, 1, False),
    'market-1000.bin': head(1000, 1, 0) + b'\x22\x01\x00\x02\x00\x03\x00\x04\x00gold\x01\x00\x02\x00\x10\xff'
                       + group(1, 1, 1, 2, 2, 1, 1, True),
    'animated-1098.bin': head(1098, 3, 0) + b'\xff' + group(2, 2, 1, 1, 1, 1, 3, True, animator(3, False, -1, -1)),
    'creature-groups.bin': head(1098, 7, 1) + b'\xff\x02'
                           + b'\x00' + group(1, 1, 2, 4, 1, 1, 1, True)
                           + b'\x01' + group(1, 1, 2, 4, 1, 1, 2, True, animator(2, True, 2, 9)),
    'creature-masks.bin': head(860, 0, 1) + b'\xff' + group(1, 1, 2, 4, 2, 1, 1, False),
    'zero-width.bin': head(860, 0, 2) + b'\xff' + bytes([0, 1, 5, 1, 1, 1, 1]),
    'too-many-sprites.bin': head(860, 0, 3) + b'\xff' + bytes([255, 255, 200, 255, 255, 255, 255, 255]),
    'endless-codes.bin': head(860, 0, 0) + b'\x01' * 300,
}


def main():
    write_seeds('dat', SEEDS)


if __name__ == '__main__':
    main()
