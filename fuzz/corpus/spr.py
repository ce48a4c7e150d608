#!/usr/bin/env python3
"""Writes the seed files of fuzz_spr into spr/: a first byte with the count width (bit 0) and alpha
(bit 1), then a sprite file; a few well-formed files and a few damaged ones, each close to a branch of the reader."""
import struct
from seedfiles import write_seeds


def runs(pixels, alpha):
    """pixels: 1024 entries, None for transparent, else (r, g, b, a)."""
    out = bytearray()
    p = 0
    while p < 1024:
        start = p
        while p < 1024 and pixels[p] is None:
            p += 1
        if p == 1024:
            break
        coloured = []
        while p < 1024 and pixels[p] is not None:
            coloured.append(pixels[p])
            p += 1
        out += struct.pack('<HH', p - len(coloured) - start, len(coloured))
        for px in coloured:
            out += bytes(px[:4] if alpha else px[:3])
    return bytes(out)


def record(data, size=None):
    return b'\xff\x00\xff' + struct.pack('<H', len(data) if size is None else size) + data


def spr(records, wide, signature=0x1234):
    head = struct.pack('<I', signature) + struct.pack('<I' if wide else '<H', len(records))
    offset = len(head) + 4 * len(records)
    table, body = bytearray(), bytearray()
    for rec in records:
        table += struct.pack('<I', 0 if rec is None else offset + len(body))
        body += rec or b''
    return head + bytes(table) + bytes(body)


def picture(seed):
    return [None if (p * 7 + seed) % 5 < 2 else (p & 255, seed * 40 & 255, p >> 2 & 255, 128 + seed)
            for p in range(1024)]


def seeds():
    out = {}
    for flags in range(4):
        wide, alpha = flags & 1, flags & 2
        recs = [record(runs(picture(s), alpha)) for s in range(3)] + [None, record(b'', 0)]
        out[f'sprites-{flags}.bin'] = bytes([flags]) + spr(recs, wide)
    full = [(9, 8, 7, 255)] * 1024
    out['overlong-run.bin'] = bytes([0]) + spr([record(struct.pack('<HH', 1000, 100) + bytes(300), 2000)], 0)
    out['full.bin'] = bytes([1]) + spr([record(runs(full, 0))], 1)
    whole = spr([record(runs(picture(1), 0))], 0)
    out['cut-record.bin'] = bytes([0]) + whole[:-5]
    out['short-table.bin'] = bytes([0]) + struct.pack('<IH', 1, 500) + bytes(12)
    out['offset-past-end.bin'] = bytes([1]) + struct.pack('<III', 1, 1, 0x7fffffff)
    out['header-only.bin'] = bytes([0, 1, 2, 3])
    return out


def main():
    write_seeds('spr', seeds())


if __name__ == '__main__':
    main()
