#!/usr/bin/env python3
"""Writes the seed files of fuzz_qvb into qvb/: a first byte (bit 0 the items XML reader, else the QVB
reader; bit 1 client version 1098, else 860), then the file; each seed close to a branch of a reader."""
import struct
from seedfiles import node, write_seeds


def attr(code, data, length=None):
    return bytes([code]) + struct.pack('<H', len(data) if length is None else length) + data


def item(*attrs, category=1):
    return node(bytes([category]) + struct.pack('<I', 0) + b''.join(attrs))


def qvb(*items, version=True, size=140):
    root = b'\x00' + struct.pack('<I', 0)
    if version:
        root += b'\x01' + struct.pack('<HIII', size, 3, 57, 0) + bytes(128)
    else:
        root += b'\x00'
    return struct.pack('<I', 0) + node(root, *items)


def ids(server, client):
    return attr(16, struct.pack('<H', server)), attr(17, struct.pack('<H', client))


SEEDS = {
    'qvb-plain.bin': b'\x02' + qvb(item(*ids(100, 100), attr(18, b'grass')), item(*ids(101, 101), attr(29, b''))),
    'qvb-gap.bin': b'\x02' + qvb(item(*ids(100, 100)), item(*ids(103, 101))),
    'qvb-shifted.bin': b'\x02' + qvb(item(*ids(30005, 5))),
    'qvb-old-shifted.bin': b'\x00' + qvb(item(*ids(20005, 5))),
    'qvb-long-attrs.bin': b'\x02' + qvb(item(attr(16, struct.pack('<HH', 100, 7)), attr(40, b'xyz'),
                                             attr(18, b'long name'))),
    'qvb-short-attr.bin': b'\x02' + qvb(item(attr(16, b'\x01', 1))),
    'qvb-no-version.bin': b'\x02' + qvb(item(*ids(100, 100)), version=False),
    'qvb-bad-size.bin': b'\x02' + qvb(size=12),
    'qvb-wrap.bin': b'\x02' + qvb(item(*ids(100, 1)), item(*ids(65535, 2))),
    'xml-items.bin': b'\x03' + b'<?xml version="1.0"?><items><item id="100-102;105" name="a">'
                     b'<attribute key="type" value="door"/><attribute key="description" value="d"/></item>'
                     b'<item fromid="103" toid="104" name="b"><attribute key="weaponType" value="x"/></item>'
                     b'<item id="1-4000000000"/><item id="30005"/></items>',
    'xml-deep.bin': b'\x01' + b'<items>' + b'<a>' * 70 + b'</a>' * 70 + b'</items>',
    'xml-comment.bin': b'\x01' + b'<items><!-- <item id="100"> --><item id="101" name=">"/></items>',
    'xml-bad-root.bin': b'\x01' + b'<things/>',
}


def main():
    write_seeds('qvb', SEEDS)


if __name__ == '__main__':
    main()
