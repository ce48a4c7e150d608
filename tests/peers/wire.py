"""The game protocol's wire formats, written independently of the client: Adler-32, XTEA, framing
both ways and raw RSA on a key made from a seed."""
import random
import struct
import zlib

MASK = 0xFFFFFFFF
DELTA = 0x9E3779B9
CYCLES = 32


def adler32(data):
    return zlib.adler32(data) & MASK


def xtea_encrypt_words(key, v0, v1):
    total = 0
    for _ in range(CYCLES):
        v0 = (v0 + ((((v1 << 4) ^ (v1 >> 5)) + v1) ^ (total + key[total & 3]))) & MASK
        total = (total + DELTA) & MASK
        v1 = (v1 + ((((v0 << 4) ^ (v0 >> 5)) + v0) ^ (total + key[(total >> 11) & 3]))) & MASK
    return v0, v1


def xtea_decrypt_words(key, v0, v1):
    total = (DELTA * CYCLES) & MASK
    for _ in range(CYCLES):
        v1 = (v1 - ((((v0 << 4) ^ (v0 >> 5)) + v0) ^ (total + key[(total >> 11) & 3]))) & MASK
        total = (total - DELTA) & MASK
        v0 = (v0 - ((((v1 << 4) ^ (v1 >> 5)) + v1) ^ (total + key[total & 3]))) & MASK
    return v0, v1


def _xtea(key, data, words):
    if len(data) % 8:
        raise ValueError('XTEA data is not a whole number of blocks')
    out = bytearray()
    for i in range(0, len(data), 8):
        v0, v1 = struct.unpack_from('<II', data, i)
        out += struct.pack('<II', *words(key, v0, v1))
    return bytes(out)


def xtea_encrypt(key, data):
    return _xtea(key, data, xtea_encrypt_words)


def xtea_decrypt(key, data):
    return _xtea(key, data, xtea_decrypt_words)


class FrameError(Exception):
    pass


class Framing:
    """The framing state of one direction pair: checksum, XTEA key and the one-shot size prefix."""

    def __init__(self):
        self.checksum = False
        self.xtea_key = None
        self.prefix = False

    def frame(self, payload):
        if self.prefix:
            payload = struct.pack('<H', len(payload)) + payload
            self.prefix = False
        if self.xtea_key is None:
            return self._seal(payload)
        block = struct.pack('<H', len(payload)) + payload
        block += bytes(-len(block) % 8)
        return self.frame_block(block)

    def frame_block(self, block):
        """A frame whose body is the block encrypted as it is, whatever its inner length says."""
        return self._seal(xtea_encrypt(self.xtea_key, block))

    def _seal(self, body):
        if self.checksum:
            body = struct.pack('<I', adler32(body)) + body
        return struct.pack('<H', len(body)) + body

    def unframe(self, body):
        """The payload of a frame whose length field was already taken off."""
        if self.checksum:
            if len(body) < 4:
                raise FrameError('frame too short for its checksum')
            (expected,) = struct.unpack_from('<I', body)
            body = body[4:]
            if adler32(body) != expected:
                raise FrameError('checksum mismatch')
        if self.xtea_key is not None:
            if len(body) % 8 or not body:
                raise FrameError('encrypted body of %d bytes' % len(body))
            block = xtea_decrypt(self.xtea_key, body)
            (inner,) = struct.unpack_from('<H', block)
            if inner + 2 > len(block):
                raise FrameError('inner length %d beyond the block' % inner)
            body = block[2:2 + inner]
        return body


SMALL_PRIMES = [p for p in range(3, 2000) if all(p % q for q in range(2, int(p ** 0.5) + 1))]


def _probable_prime(n, rng):
    if any(n % p == 0 for p in SMALL_PRIMES):
        return n in SMALL_PRIMES
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for _ in range(32):
        x = pow(rng.randrange(2, n - 1), d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def _prime(bits, rng, e):
    while True:
        # The two top bits set make the product of two such primes exactly 2 * bits long.
        n = rng.getrandbits(bits) | (3 << (bits - 2)) | 1
        if (n - 1) % e and _probable_prime(n, rng):
            return n


class RsaKey:
    """A 1024-bit key with exponent 65537, the same for the same seed."""

    def __init__(self, seed, bits=1024, e=65537):
        rng = random.Random(seed)
        while True:
            self.p = _prime(bits // 2, rng, e)
            self.q = _prime(bits // 2, rng, e)
            if self.p != self.q:
                break
        self.n = self.p * self.q
        self.e = e
        self.d = pow(e, -1, (self.p - 1) * (self.q - 1))
        self.size = (self.n.bit_length() + 7) // 8

    def encrypt(self, block):
        return pow(int.from_bytes(block, 'big'), self.e, self.n).to_bytes(self.size, 'big')

    def decrypt(self, block):
        return pow(int.from_bytes(block, 'big'), self.d, self.n).to_bytes(self.size, 'big')
