#!/usr/bin/env python3
"""The test server: plays the scripted steps of STEPS.json on 127.0.0.1 and records what the client sent.

STEPS.json: {"seed": 1, "connect": {"port": P, "source": "127.0.0.2", "host": "127.0.0.1"} (optional:
connect from source to host instead of listening), "steps": [...]}, each step an object with one of these keys:
  send HEX                     raw bytes
  frame HEX                    one frame carrying the payload, under the current framing
  checksum true|false          frames carry an Adler-32
  xtea HEX32|"from-login"|null frames are XTEA-encrypted with this key (four little-endian words)
  prefix true                  the next frame sent carries a u16 size prefix
  recv N                       prints "bytes HEX" of exactly N bytes
  until HEX                    prints "bytes HEX" up to and with the delimiter
  recv_frame true              prints "frame HEX" of one frame's payload
 recv_sized true              prints "sized N HEX": the frame's length field and its payload
  echo true                    prints "frame HEX" of one frame's payload and sends it back in a frame
  block HEX                    a frame whose body is these bytes XTEA-encrypted as they are (no inner
                               length added), after the checksum when it is on
  login true                   one frame whose last key-size bytes are the RSA block: prints
                               "login PLAIN BLOCK" with the block decrypted, and adopts its XTEA key
  stall MS                     sleeps
  close "fin"|"reset"          closes the connection
  eof true                     expects the client to close: prints "eof" or "reset"
Prints "port P" (the local port), "rsa N E" and "private P Q D" first, "done" at the end, "fail TEXT"
when a step cannot be carried out, and "eof" or "reset" when the client ends the connection early.
Every wait is bounded by 5 s, the whole run by 60 s."""
import json
import signal
import socket
import struct
import sys
import time

import wire

WAIT = 5.0
RUN = 60


class Stop(Exception):
    pass


class Eof(Stop):
    pass


def say(line):
    sys.stdout.write(line + '\n')
    sys.stdout.flush()


class Peer:
    def __init__(self, conn, key):
        self.conn = conn
        self.key = key
        self.framing = wire.Framing()
        self.login_key = None
        self.pending = b''
        self.conn.settimeout(WAIT)

    def take(self, n):
        while len(self.pending) < n:
            self.pending += self.chunk('waiting for %d bytes' % n)
        data, self.pending = self.pending[:n], self.pending[n:]
        return data

    def chunk(self, waiting):
        try:
            data = self.conn.recv(65536)
        except socket.timeout:
            say('fail timeout ' + waiting)
            raise Stop
        except ConnectionResetError:
            say('reset')
            raise Stop
        if not data:
            say('eof')
            raise Eof
        return data

    def until(self, delimiter):
        while delimiter not in self.pending:
            self.pending += self.chunk('for the delimiter')
        end = self.pending.index(delimiter) + len(delimiter)
        data, self.pending = self.pending[:end], self.pending[end:]
        return data

    def frame(self):
        (length,) = struct.unpack('<H', self.take(2))
        try:
            return self.framing.unframe(self.take(length))
        except wire.FrameError as e:
            say('fail ' + str(e))
            raise Stop

    def run(self, step):
        (kind, value), = step.items()
        if kind == 'send':
            self.conn.sendall(bytes.fromhex(value))
        elif kind == 'frame':
            self.conn.sendall(self.framing.frame(bytes.fromhex(value)))
        elif kind == 'checksum':
            self.framing.checksum = bool(value)
        elif kind == 'xtea':
            if value == 'from-login':
                if self.login_key is None:
                    say('fail no login key to adopt')
                    raise Stop
                self.framing.xtea_key = self.login_key
            elif value is None:
                self.framing.xtea_key = None
            else:
                self.framing.xtea_key = struct.unpack('<4I', bytes.fromhex(value))
        elif kind == 'prefix':
            self.framing.prefix = bool(value)
        elif kind == 'recv':
            say('bytes ' + self.take(int(value)).hex())
        elif kind == 'until':
            say('bytes ' + self.until(bytes.fromhex(value)).hex())
        elif kind == 'recv_frame':
            say('frame ' + self.frame().hex())
        elif kind == 'recv_sized':
            (length,) = struct.unpack('<H', self.take(2))
            try:
                payload = self.framing.unframe(self.take(length))
            except wire.FrameError as e:
                say('fail ' + str(e))
                raise Stop
            say('sized %d %s' % (length, payload.hex()))
        elif kind == 'echo':
            payload = self.frame()
            say('frame ' + payload.hex())
            self.conn.sendall(self.framing.frame(payload))
        elif kind == 'block':
            if self.framing.xtea_key is None:
                say('fail no XTEA key for a block')
                raise Stop
            self.conn.sendall(self.framing.frame_block(bytes.fromhex(value)))
        elif kind == 'login':
            payload = self.frame()
            if len(payload) < self.key.size:
                say('fail login frame of %d bytes' % len(payload))
                raise Stop
            plain, block = payload[:-self.key.size], self.key.decrypt(payload[-self.key.size:])
            self.login_key = struct.unpack_from('<4I', block, 1)
            say('login %s %s' % (plain.hex(), block.hex()))
        elif kind == 'stall':
            time.sleep(min(float(value) / 1000.0, WAIT))
        elif kind == 'close':
            if value == 'reset':
                self.conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
            self.conn.close()
            self.conn = None
        elif kind == 'eof':
            if self.pending:
                say('fail bytes before the close ' + self.pending.hex())
                raise Stop
            try:
                data = self.chunk('for the client to close')
            except Eof:
                return
            say('fail bytes before the close ' + data.hex())
            raise Stop
        else:
            say('fail unknown step ' + kind)
            raise Stop


def timeout(signum, frame):
    say('fail run over %d s' % RUN)
    sys.exit(1)


def main():
    with open(sys.argv[1]) as f:
        script = json.load(f)
    signal.signal(signal.SIGALRM, timeout)
    signal.alarm(RUN)
    key = wire.RsaKey(script.get('seed', 1))
    target = script.get('connect')
    if target:
        conn = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        conn.bind((target.get('source', '127.0.0.1'), 0))
        say('port %d' % conn.getsockname()[1])
        say('rsa %d %d' % (key.n, key.e))
        say('private %d %d %d' % (key.p, key.q, key.d))
        conn.settimeout(WAIT)
        conn.connect((target.get('host', '127.0.0.1'), int(target['port'])))
    else:
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.bind(('127.0.0.1', 0))
        server.listen(1)
        say('port %d' % server.getsockname()[1])
        say('rsa %d %d' % (key.n, key.e))
        say('private %d %d %d' % (key.p, key.q, key.d))
        server.settimeout(WAIT)
        try:
            conn, _ = server.accept()
        except socket.timeout:
            say('fail no client within %d s' % WAIT)
            return 1
        server.close()
    peer = Peer(conn, key)
    try:
        for step in script.get('steps', []):
            if peer.conn is None and not ('stall' in step or 'close' in step):
                say('fail step after the close')
                raise Stop
            if peer.conn is not None or 'stall' in step:
                peer.run(step)
    except Stop:
        return 0
    except OSError as e:
        say('fail ' + str(e))
        return 0
    if peer.conn is not None:
        peer.conn.close()
    say('done')
    return 0


if __name__ == '__main__':
    sys.exit(main())
