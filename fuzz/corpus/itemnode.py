#!/usr/bin/env python3
"""Writes the seed files of fuzz_itemnode into itemnode/: the payload of one item node after its type
byte (u16 server id, then attributes, then child item nodes); the fuzzer puts the root and the item
node's start and end around it. Server ids 100 to 109 are known, 105 writable; each seed close to a
branch of the reader or the writer."""
from seedfiles import START, END, escape, u8, u16, u32, write_seeds


def text(s):
    return u16(len(s)) + s.encode()


def payload(server, *attrs):
    return escape(u16(server) + b''.join(attrs))


def child(server, *attrs, children=b''):
    return bytes([START, 6]) + payload(server, *attrs) + children + bytes([END])


SEEDS = {
    'plain': payload(100),
    'count-22': payload(101, u8(22), u16(300)),
    'counts-12-15': payload(102, u8(12), u8(7), u8(15), u8(9)),
    'all-attributes': payload(105, u8(4), u16(11), u8(5), u16(22), u8(6), text('written'), u8(7), text('desc'),
                              u8(8), u16(100), u16(200), u8(7), u8(10), u16(513), u8(14), u8(3), u8(17), u8(1),
                              u8(19), text('s'), u8(16), u32(5), u8(128), u32(6), u8(43), u8(2)),
    'empty-text-writable': payload(105, u8(6), text('')),
    'invalid-destination': payload(103, u8(8), u16(65535), u16(65535), u8(255)),
    'end-key': payload(104, u8(7), text('a'), u8(0), u8(99)),
    'invalid-attribute': payload(104, u8(7), text('a'), u8(99)),
    'truncated': payload(104, u8(16), u16(1)),
    'unknown-server-id': payload(9999, u8(4), u16(1)),
    'bag': payload(107, u8(23), u32(2)) + child(100) + child(101, u8(15), u8(3)),
    'bag-in-bag': payload(107, u8(23), u32(1)) + child(107, u8(23), u32(1), children=child(102, u8(4), u16(7))),
    'children-without-23': payload(107) + child(100),
    'foreign-child': payload(107, u8(23), u32(1)) + bytes([START, 5, 1, END]),
    'escaped-bytes': payload(0xFEFD, u8(4), u16(0xFFFE), u8(7), text('\u00fe')),
}


def main():
    write_seeds('itemnode', {name + '.bin': data for name, data in SEEDS.items()})


if __name__ == '__main__':
    main()
