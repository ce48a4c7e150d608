"""What the seed scripts share: writing a target's seeds beside them, little-endian integers, strings
and the node-tree encoding."""
import os
import struct

START, END, ESCAPE = 0xFE, 0xFF, 0xFD


def write_seeds(target, seeds):
    """Writes each named seed into the folder of the target's corpus, next to this file."""
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), target)
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


def u8(v):
    return bytes([v])


def u16(v):
    return struct.pack('<H', v)


def u32(v):
    return struct.pack('<I', v)


def string(data):
    """Bytes after their u16 length, as the readers take a string."""
    return u16(len(data)) + data


def escape(data):
    out = bytearray()
    for b in data:
        if b >= ESCAPE:
            out.append(ESCAPE)
        out.append(b)
    return bytes(out)


def node(payload=b'', *children):
    return bytes([START]) + escape(payload) + b''.join(children) + bytes([END])
