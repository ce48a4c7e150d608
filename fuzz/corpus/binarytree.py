#!/usr/bin/env python3
"""Writes the seed files of fuzz_binarytree into binarytree/: a few well-formed node trees
and a few damaged ones, each close to a branch of the reader."""
import struct
from seedfiles import START, END, ESCAPE, escape, node, string, write_seeds


def point(x, y, z):
    return struct.pack('<HHB', x, y, z)


SEEDS = {
    'leaf.bin': node(b'\x01ab'),
    'empty-root.bin': node(),
    'children.bin': node(b'\x00' + string(b'abc'),
                         node(b'\x01' + point(100, 200, 7)),
                         node(b'\x02' + struct.pack('<I', 0xFEFDFF01))),
    'escaped-bytes.bin': node(bytes([0xFD, 0xFE, 0xFF, 0x00, 0xFD]) + string(b'\xfe\xff')),
    'nested.bin': node(b'\x01', node(b'\x02', node(b'\x03', node(b'\x04', node(b'\x05'))))),
    # Over 256 bytes, so the harness reads it through the stream's memory copy.
    'large.bin': node(bytes(range(256)) + string(b'x' * 40),
                      *[node(bytes([i]) + point(i, 2 * i, i % 16)) for i in range(12)]),
    # A trailing even byte keeps this small one on the byte-by-byte road.
    'trailing-byte.bin': node(b'\x01', node(b'\x02')) + b'\x00',
    'unterminated.bin': bytes([START, 0x01, 0x02, START, 0x03]),
    'dangling-escape.bin': bytes([START, 0x01, ESCAPE]),
    'no-start.bin': bytes([0x00, START, END]),
    'stray-end.bin': bytes([START, END, END, 0x00]),
    'short-string.bin': node(struct.pack('<H', 500) + b'abc'),
    'too-deep.bin': bytes([START]) * 1100 + bytes([END]) * 1100,
}


def main():
    write_seeds('binarytree', SEEDS)


if __name__ == '__main__':
    main()
