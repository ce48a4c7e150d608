#!/usr/bin/env python3
"""Writes the seed files of fuzz_qvmm into qvmm/: minimap files, each close to a branch of the reader."""
import struct
import zlib
from seedfiles import write_seeds

END = struct.pack('<HHB', 65535, 65535, 255)


def header(version=1, signature=b'QVMM', description=b'QVMM 1.0', data_start=None):
    rest = struct.pack('<HI', version, 0) + struct.pack('<H', len(description)) + description
    start = 4 + 2 + len(rest) if data_start is None else data_start
    return signature + struct.pack('<H', start) + rest


def tiles(color=180, flags=1, speed=10, count=4096):
    return bytes([flags, color, speed]) * count


def record(x, y, z, payload, length=None):
    return struct.pack('<HHBH', x, y, z, len(payload) if length is None else length) + payload


def block(x, y, z, **kw):
    return record(x, y, z, zlib.compress(tiles(**kw), 3))


SEEDS = {
    'empty.qvmm': header() + END,
    'blocks.qvmm': header() + block(0, 0, 7) + block(64, 0, 7, color=30, flags=5) +
                   block(65472, 65472, 15, color=255, speed=255) + block(0, 0, 0, color=0, flags=3) + END,
    'unordered.qvmm': header() + block(128, 64, 8, color=5) + block(0, 0, 7) + block(0, 0, 7, color=30) + END,
    'far-start.qvmm': header(data_start=40) + bytes(18) + block(64, 64, 7) + END,
    'over-bound.qvmm': header() + block(0, 0, 7) + record(64, 0, 7, b'x' * 12305) + END,
    'short-block.qvmm': header() + block(0, 0, 7) + record(64, 0, 7, zlib.compress(tiles(count=4095) + b'ab')) + END,
    'long-block.qvmm': header() + record(64, 0, 7, zlib.compress(tiles() + b'abc')) + END,
    'not-deflated.qvmm': header() + record(0, 0, 7, b'not zlib at all') + END,
    'floor-16.qvmm': header() + block(0, 0, 7) + block(0, 0, 16) + block(64, 0, 7) + END,
    'cut-record.qvmm': header() + block(0, 0, 7) + record(64, 0, 7, b'0123', length=100),
    'no-end.qvmm': header() + block(0, 0, 7),
    'bad-signature.qvmm': header(signature=b'QVMX') + END,
    'bad-version.qvmm': header(version=2) + END,
    'long-description.qvmm': header(description=b'd' * 300) + block(0, 0, 7) + END,
}


def main():
    write_seeds('qvmm', SEEDS)


if __name__ == '__main__':
    main()
