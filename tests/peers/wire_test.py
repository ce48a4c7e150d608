"""The peer's own wire formats against published values, so the client is tested against something right."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire  # noqa: E402


class XteaTest(unittest.TestCase):
    CASES = [
        # key words, block words, encrypted words
        ((0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F), (0x41424344, 0x45464748), (0x497DF3D0, 0x72612CB5)),
        ((0, 0, 0, 0), (0, 0), (0xDEE9D4D8, 0xF7131ED9)),
    ]

    def test_published_vectors_and_their_inverse(self):
        for key, block, encrypted in self.CASES:
            with self.subTest(key=key):
                self.assertEqual(wire.xtea_encrypt_words(key, *block), encrypted)
                self.assertEqual(wire.xtea_decrypt_words(key, *encrypted), block)
                # On the wire each word is little-endian.
                raw = b''.join(w.to_bytes(4, 'little') for w in block)
                sealed = wire.xtea_encrypt(key, raw)
                self.assertEqual(sealed, b''.join(w.to_bytes(4, 'little') for w in encrypted))
                self.assertEqual(wire.xtea_decrypt(key, sealed), raw)


class FramingTest(unittest.TestCase):
    def test_adler32(self):
        self.assertEqual(wire.adler32(b'\x01\x02\x03'), 0x000D0007)

    def test_frames_round_trip_under_every_setting(self):
        for checksum in (False, True):
            for key in (None, (1, 2, 3, 4)):
                for payload in (b'', b'abc', b'abcdef', b'x' * 300):
                    with self.subTest(checksum=checksum, key=key, size=len(payload)):
                        framing = wire.Framing()
                        framing.checksum, framing.xtea_key = checksum, key
                        frame = framing.frame(payload)
                        self.assertEqual(int.from_bytes(frame[:2], 'little'), len(frame) - 2)
                        self.assertEqual(framing.unframe(frame[2:]), payload)

    def test_plain_and_checksummed_layout(self):
        framing = wire.Framing()
        self.assertEqual(framing.frame(b'abc'), b'\x03\x00abc')
        framing.checksum = True
        self.assertEqual(framing.frame(b'abc'), b'\x07\x00' + wire.adler32(b'abc').to_bytes(4, 'little') + b'abc')
        framing.prefix = True
        self.assertEqual(framing.frame(b'ab')[6:], b'\x02\x00ab')
        self.assertEqual(framing.frame(b'ab')[6:], b'ab')

    def test_damaged_frames_are_refused(self):
        framing = wire.Framing()
        framing.checksum, framing.xtea_key = True, (5, 6, 7, 8)
        body = bytearray(framing.frame(b'hello')[2:])
        body[5] ^= 1
        with self.assertRaises(wire.FrameError):
            framing.unframe(bytes(body))


class RsaTest(unittest.TestCase):
    def test_seeded_key_repeats_and_round_trips(self):
        key = wire.RsaKey(7)
        again = wire.RsaKey(7)
        self.assertEqual((key.n, key.d), (again.n, again.d))
        self.assertNotEqual(wire.RsaKey(8).n, key.n)
        self.assertEqual(key.n.bit_length(), 1024)
        self.assertEqual(key.size, 128)
        block = b'\x00' + bytes(range(1, 128))
        sealed = key.encrypt(block)
        self.assertNotEqual(sealed, block)
        self.assertEqual(key.decrypt(sealed), block)


if __name__ == '__main__':
    unittest.main()
