#!/usr/bin/env python3
"""Writes the seed files of fuzz_inputmessage into inputmessage/: a message (u16 length, bytes) and a
list of reads, one byte each (skipBytes and fillBuffer take a u16 after it), close to the reader's branches."""
import struct
import zlib
from seedfiles import string, write_seeds

GET_U8, GET_U16, GET_U32, GET_U64, GET_STRING = 0, 1, 2, 3, 4
PEEK_U8, PEEK_U16, PEEK_U32, PEEK_U64 = 5, 6, 7, 8
GET_DOUBLE, SKIP, CHECKSUM, GET_BUFFER, HEADER, FILL, RESET, EOF = 9, 10, 11, 12, 13, 14, 15, 16


def seed(message, *reads):
    return struct.pack('<H', len(message)) + message + bytes(reads)


def skip(n):
    return (SKIP, n & 0xFF, n >> 8)


body = b'hello'
checked = struct.pack('<I', zlib.adler32(body)) + body

SEEDS = {
    'integers.bin': seed(bytes(range(15)), GET_U8, GET_U16, GET_U32, GET_U64, EOF, GET_U8),
    'peeks.bin': seed(b'\x01\x02\x03\x04\x05\x06\x07\x08', PEEK_U8, PEEK_U16, PEEK_U32, PEEK_U64, GET_U64, PEEK_U8),
    'string.bin': seed(string(b'abc') + string(b'') + b'\x09\x00ab', GET_STRING, GET_STRING, GET_STRING, GET_U8),
    'double.bin': seed(b'\x02' + struct.pack('<I', 2147483647 + 150) + b'\x02\x00', GET_DOUBLE, GET_DOUBLE),
    'skip-end.bin': seed(b'\x01\x02\x03', *skip(65527), GET_U64, GET_U8),
    'skip-wrap.bin': seed(b'\x01\x02\x03', *skip(65535), GET_U8, PEEK_U8, GET_BUFFER),
    'checksum.bin': seed(checked, CHECKSUM, GET_BUFFER, RESET, CHECKSUM),
    'bad-checksum.bin': seed(b'\x00\x00\x00\x00hello', CHECKSUM, GET_STRING),
    'framing.bin': seed(b'', HEADER, 0, FILL, 2, 0, 5, 0, GET_U16, FILL, 5, 0) + b'abcde' + bytes([GET_STRING, EOF]),
    'fill-big.bin': seed(b'', HEADER, 6, FILL, 0xFF, 0xFF) + b'\x00' * 64 + bytes([GET_BUFFER]),
}


def main():
    write_seeds('inputmessage', SEEDS)


if __name__ == '__main__':
    main()
