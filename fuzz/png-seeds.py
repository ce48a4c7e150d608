#!/usr/bin/env python3
"""Makes the seed files of fuzz_png in fuzz/corpus/png/: small PNGs of every colour type from ImageMagick,
an apngasm animation, and a hand-made APNG with a hidden default image, dispose "previous" and blend "over"."""
import os
import struct
import subprocess
import tempfile
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'png')
PLAIN = ['-define', 'png:exclude-chunks=bKGD,cHRM,gAMA,tIME,tEXt,zTXt,date']
STILLS = {
    'grey1.png': ['-colorspace', 'gray', '-depth', '1', '-define', 'png:color-type=0', '-define', 'png:bit-depth=1'],
    'grey16trns.png': ['-colorspace', 'gray', '-depth', '8', '-depth', '16', '-fill', 'white', '-draw',
                       'rectangle 1,1 3,3', '-transparent', 'white', '-define', 'png:color-type=0',
                       '-define', 'png:bit-depth=16', '-quality', '95'],
    'rgb8adam7.png': ['-define', 'png:color-type=2', '-interlace', 'PNG', '-quality', '95'],
    'palette4trns.png': ['-alpha', 'set', '-channel', 'A', '-fx', 'i/w', '+channel', '-colors', '8',
                         '-type', 'PaletteAlpha'],
    'greyalpha8.png': ['-alpha', 'set', '-channel', 'A', '-fx', 'j/h', '+channel', '-colorspace', 'gray',
                       '-define', 'png:color-type=4', '-quality', '95'],
    'rgba16.png': ['-alpha', 'set', '-channel', 'A', '-fx', 'i/w', '+channel', '-depth', '8', '-depth', '16',
                   '-define', 'png:bit-depth=16',
                   '-define', 'png:color-type=6', '-quality', '95'],
}


def convert(*args):
    subprocess.run(['/usr/bin/convert', *args], check=True)


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))


def rows(width, height, rgba):
    stride = width * 4
    return zlib.compress(b''.join(b'\0' + rgba[y * stride:(y + 1) * stride] for y in range(height)))


def frame_control(seq, w, h, x, y, dispose, blend):
    return chunk(b'fcTL', struct.pack('>IIIIIHHBB', seq, w, h, x, y, 1, 10, dispose, blend))


def handmade_apng():
    out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 4, 8, 6, 0, 0, 0))
    out += chunk(b'acTL', struct.pack('>II', 3, 0))
    out += chunk(b'IDAT', rows(4, 4, b'\xff\xff\xff\xff' * 16))
    out += frame_control(0, 4, 4, 0, 0, 0, 0) + chunk(b'fdAT', struct.pack('>I', 1) + rows(4, 4, b'\xc8\x64\x32\x80' * 16))
    out += frame_control(2, 2, 2, 1, 1, 2, 1) + chunk(b'fdAT', struct.pack('>I', 3) + rows(2, 2, b'\x00\x00\xff\x80' * 4))
    out += frame_control(4, 1, 1, 3, 3, 1, 1) + chunk(b'fdAT', struct.pack('>I', 5) + rows(1, 1, b'\x10\x20\x30\x40'))
    return out + chunk(b'IEND', b'')


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, 'source.png')
        convert('-seed', '5', '-size', '7x5', 'plasma:', '-depth', '8', source)
        for name, options in STILLS.items():
            convert(source, *options, *PLAIN, os.path.join(OUT, name))
        for i, draw in enumerate(['rectangle 0,0 2,2', 'rectangle 3,1 6,4', 'rectangle 1,3 2,4']):
            convert(source, '-fill', '#00ff0080', '-draw', draw, os.path.join(tmp, 'frame%03d.png' % (i + 1)))
        subprocess.run(['/usr/bin/apngasm', 'anim.png', 'frame001.png', '1', '10'], cwd=tmp, check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(tmp, 'anim.png'), 'rb') as f, open(os.path.join(OUT, 'apngasm.png'), 'wb') as g:
            g.write(f.read())
    with open(os.path.join(OUT, 'handmade.apng'), 'wb') as f:
        f.write(handmade_apng())


if __name__ == '__main__':
    main()
