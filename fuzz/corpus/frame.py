#!/usr/bin/env python3
"""Writes the seed files of fuzz_frame into frame/: one flags byte (bit 0 the checksum, bit 1 XTEA, under
the target's fixed key, bit 2 the first frame's size prefix) and one frame body, close to each outcome of the
frame checks."""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'peers'))
import wire  # noqa: E402
from seedfiles import write_seeds

KEY = (0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10)
CHECKSUM, XTEA, FIRST = 1, 2, 4


def checked(body):
    return struct.pack('<I', zlib.adler32(body) & 0xFFFFFFFF) + body


def block(inner, payload, size=None):
    raw = struct.pack('<H', inner) + payload
    raw += bytes(-len(raw) % 8 if size is None else size - len(raw))
    return wire.xtea_encrypt(KEY, raw)


SEEDS = {
    'plain.bin': bytes([0]) + b'\x01\x02\x03',
    'empty.bin': bytes([0]),
    'checksum.bin': bytes([CHECKSUM]) + checked(b'\x01\x02\x03'),
    'bad-checksum.bin': bytes([CHECKSUM]) + b'\x00\x00\x00\x00\x01\x02\x03',
    'short-checksum.bin': bytes([CHECKSUM]) + b'\x01\x02',
    'xtea.bin': bytes([XTEA]) + block(5, b'hello'),
    'xtea-empty.bin': bytes([XTEA]) + block(0, b''),
    'xtea-12.bin': bytes([XTEA]) + bytes(12),
    'xtea-none.bin': bytes([XTEA]),
    'xtea-inner-over.bin': bytes([XTEA]) + block(9, b'', 8),
    'both.bin': bytes([CHECKSUM | XTEA]) + checked(block(7, b'abcdefg')),
    'both-big.bin': bytes([CHECKSUM | XTEA]) + checked(block(65526, bytes(65526))),
    'first.bin': bytes([CHECKSUM | XTEA | FIRST]) + checked(block(3, b'\x01\x00\xff')),
    'first-wrong.bin': bytes([CHECKSUM | XTEA | FIRST]) + checked(block(3, b'\x05\x00\xff')),
    'first-short.bin': bytes([CHECKSUM | XTEA | FIRST]) + checked(block(1, b'\xff')),
}


def main():
    write_seeds('frame', SEEDS)


if __name__ == '__main__':
    main()
