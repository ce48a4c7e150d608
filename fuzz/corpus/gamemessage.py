#!/usr/bin/env python3
"""Writes the seed files of fuzz_gamemessage into gamemessage/: a version byte (an index into the target's
table of versions), two feature bytes (bits 0-6 the feature, bit 7 on or off; 127 switches nothing) and one
server message, a few per opcode family, each ending in FF so that an exact read shows."""
from seedfiles import string, u8, u16, u32, write_seeds

NONE = 0x7F


VERSIONS = [740, 760, 770, 780, 790, 840, 841, 845, 850, 854, 860, 862, 870, 910, 940, 953, 960, 963, 980, 981,
            984, 1000, 1035, 1036, 1038, 1050, 1053, 1054, 1055, 1057, 1058, 1061, 1071, 1072, 1074, 1080, 1092,
            1093, 1094, 1096, 1097, 1098]


def version_byte(version):
    return VERSIONS.index(version)


def double(value, precision=2):
    return u8(precision) + u32((int(round(value * 10 ** precision)) + 2147483647) & 0xFFFFFFFF)


def seed(version, message, features=(NONE, NONE)):
    return bytes([version_byte(version), features[0], features[1]]) + message + b'\xff'


def login(version):
    body = u32(0x10000001) + u16(50)
    if version >= 981:
        body += double(1.5) + double(2.25) + double(-0.5)
    body += u8(1)
    if version >= 1054:
        body += u8(0)
    if version >= 1058:
        body += u8(0)
    if version >= 1080:
        body += string(b'abc') + u16(5)
    return body


def pos(x, y, z):
    return u16(x) + u16(y) + u8(z)


def skips(tiles):
    """An empty stream of so many tiles: runs of 256, then the rest."""
    out = b''
    while tiles > 256:
        out += u16(0xFFFF)
        tiles -= 256
    return out + u16(0xFF00 + tiles - 1)


def monster_860(creature_id):
    """A new monster at 860 (no kind byte) in an effect outfit, passable."""
    return (u16(0x61) + u32(0) + u32(creature_id) + string(b'rat') + u8(100) + u8(2) + u16(0) + u16(0) +
            u8(0) + u8(215) + u16(200) + u8(0) + u8(0) + u8(0) + u8(0))


MONSTER = 0x40000001
MAP_860 = (b'\x64' + pos(100, 100, 7) + skips(26 * 14 * 8) + b'\x65' + skips(26 * 8) + b'\x66' + skips(14 * 8) +
           b'\x67' + skips(26 * 8) + b'\x68' + skips(14 * 8) + b'\xbf' + skips(26 * 14 * 3) + b'\xbe' +
           skips(26 * 14 * 6))
TILES_860 = (b'\x69' + pos(100, 100, 7) + u16(0xFF00) + b'\x6a' + pos(100, 100, 7) + u8(0) + monster_860(MONSTER) +
             b'\x6b' + u16(0xFFFF) + u32(MONSTER) + u16(0x63) + u32(MONSTER) + u8(1) + b'\x6d' + u16(0xFFFF) +
             u32(MONSTER) + pos(101, 100, 7) + b'\x6c' + pos(101, 100, 7) + u8(0))
OBJECTS_860 = (b'\x82' + u8(40) + u8(215) + b'\x83' + pos(100, 100, 7) + u8(1) + b'\x84' + pos(100, 100, 7) +
               u8(180) + string(b'12') + b'\x85' + pos(100, 100, 7) + pos(103, 100, 7) + u8(1))
CREATURES_860 = (b'\x86' + u32(MONSTER) + u8(30) + b'\x87' + u8(9) + u32(MONSTER) * 9 + b'\x8c' + u32(MONSTER) +
                 u8(50) + b'\x8d' + u32(MONSTER) + u8(3) + u8(4) + b'\x8e' + u32(MONSTER) + u16(0) + u16(0) +
                 b'\x8f' + u32(MONSTER) + u16(250) + b'\x90' + u32(MONSTER) + u8(1) + b'\x91' + u32(MONSTER) +
                 u8(2) + b'\x92' + u32(MONSTER) + u8(2) + b'\x93' + u8(1) + u32(MONSTER) + u8(1) + u8(255) + b'\x94' +
                 u32(MONSTER) + u16(3) + b'\x95' + u32(MONSTER) + u8(3))

def item_seeds():
    """Containers, inventory, trade and the store: the target loads no data file, so every item record stops
    its message; the NPC and goods entries, the closings and the store lists read through."""
    item = u16(100)
    container = u8(0) + item + string(b'bag') + u8(8) + u8(1)
    return {
        'container-860.bin': seed(860, b'\x6e' + container + u8(1) + item + b'\x6f\x00\x70\x00' + item +
                                  b'\x71\x00\x00' + item + b'\x72\x00\x00'),
        'container-1000.bin': seed(1000, b'\x6e' + container + u8(1) + u8(0) + u16(30) + u16(10) + u8(0) +
                                   b'\x72\x00' + u16(3) + u16(0) + b'\x70\x00' + u16(1) + item),
        'inventory.bin': seed(860, b'\x79\x03\x78\x03' + item),
        'npc-trade-870.bin': seed(870, b'\x7a' + u8(1) + u16(100) + u8(9) +
                                  string(b'rope') + u32(50) + u32(10) + u32(5) + b'\x7c'),
        'npc-trade-1000.bin': seed(1000, b'\x7a' + string(b'Tom') + u16(1) + u16(100) + u8(9) + string(b'rope') +
                                   u32(50) + u32(10) + u32(5) + b'\x7b' + u32(7) + u8(1) + u16(100) + u8(2)),
        'goods-1098.bin': seed(1098, b'\x7b' + u32(5) + u32(1) + u8(1) + u16(100) + u16(300), (39 | 0x80, NONE)),
        'trade.bin': seed(1000, b'\x7d' + string(b'old hero') + u8(0) + b'\x7e' + string(b'rat') + u8(1) + item +
                          b'\x7f'),
        'store-1098.bin': seed(1098, b'\xe0\x01' + string(b'%s%n') + b'\xfb\x01' + u32(1) + u32(2) + u16(1) +
                               string(b'a') + string(b'') + u8(3) + u8(1) + string(b'i') + string(b'') + b'\xfc' +
                               string(b'a') + u16(1) + u32(1) + string(b'o') + string(b'd') + u32(9) + u8(2) +
                               u32(1) + u32(2) + u8(1) + string(b'why') + u8(0) + u16(1) + string(b's') +
                               string(b'') + u8(0) + string(b'') + b'\xfd' + u32(1) + u32(1) + u8(1) + u16(5) +
                               u8(1) + u32(10) + string(b'p') + b'\xfe\x00' + string(b'ok') + u32(0) + u32(0),
                               (74 | 0x80, 75 | 0x80)),
        'store-1096.bin': seed(1096, b'\xfd' + u16(1) + u8(0) + u8(2) + (u16(5) + u8(1) + u32(10) + string(b'p')) * 2),
    }


def talk_seeds():
    """Talk, channels, text messages, VIPs and dialogs at 1098 (mode bytes of its table: say 1, whisper-like 4,
    channel 6, numbers 21 and 23 as 23 and 25)."""
    outfit = u16(2) + u8(1) + u8(2) + u8(3) + u8(4) + u8(0) + u16(3)
    return {
        'talk-1098.bin': seed(1098, b'\xaa' + u32(1) + string(b'bob the brave') + u16(7) + u8(1) + pos(100, 100, 7) +
                              string(b'hi') + b'\xaa' + u32(2) + string(b'ann') + u16(1) + u8(4) + string(b'yo') +
                              b'\xaa' + u32(3) + string(b'cy') + u16(1) + u8(6) + u16(9) + string(b'all')),
        'talk-unknown.bin': seed(1098, b'\xaa' + u32(1) + string(b'bob') + u16(7) + u8(5) + string(b'x')),
        'channels.bin': seed(1098, b'\xab' + u8(2) + u16(1) + string(b'Help') + u16(7) + string(b'Trade') + b'\xac' +
                             u16(7) + string(b'Trade') + u16(1) + string(b'ann') + u16(1) + string(b'bo') + b'\xad' +
                             string(b'bob') + b'\xae' + u16(3) + b'\xaf' + string(b'ann') + b'\xb0' + string(b'bo') +
                             b'\xb1\xb2' + u16(9) + string(b'own') + b'\xb3' + u16(9), (11 | 0x80, NONE)),
        'text-messages.bin': seed(1098, b'\xb4' + u8(23) + pos(100, 100, 7) + u32(0) + u8(1) + u32(25) + u8(2) +
                                  string(b'hit') + b'\xb4' + u8(25) + pos(100, 100, 7) + u32(0) + u8(3) +
                                  string(b'heal') + b'\xb4' + u8(6) + u16(4) + string(b'chan') + b'\xb4' + u8(5) +
                                  string(b'plain')),
        'edit-1010.bin': seed(1098, b'\x96' + u32(5) + u16(101) + u16(100) + string(b'text') + string(b'ann') +
                              string(b'today') + b'\x97' + u8(3) + u32(9) + string(b'ann')),
        'edit-1000.bin': seed(1000, b'\x96' + u32(5) + u16(101) + u16(100) + string(b'text') + string(b'ann')),
        'outfits.bin': seed(1098, b'\xc8' + outfit + u8(2) + u16(1) + string(b'Citizen') + u8(1) + u16(2) +
                            string(b'Hunter') + u8(3) + u8(1) + u16(3) + string(b'Horse')),
        'outfits-range.bin': seed(780, b'\xc8' + u8(2) + u8(1) + u8(2) + u8(3) + u8(4) + u8(0) + u8(128) + u8(134)),
        'vips.bin': seed(1098, b'\xd2' + u32(11) + string(b'ann') + string(b'friend') + u32(4) + u8(1) + u8(1) +
                         b'\xd3' + u32(11) + u8(0) + b'\xd4' + u32(12), (52 | 0x80, 35 | 0x80)),
        'hints.bin': seed(1098, b'\xdc\x07\xdd' + pos(100, 100, 7) + u8(3) + string(b'cave') + u8(1) + b'\xf0' +
                          u16(1) + u16(5) + string(b'First') + u8(1) + b'\xf1' + u16(5) + u8(1) + string(b'a') +
                          string(b'do a') + b'\xf4' + u8(1) + u16(101) + u8(1) + string(b'thing'), (38 | 0x80, NONE)),
        'modal.bin': seed(1098, b'\xfa' + u32(9) + string(b'Title') + string(b'Pick') + u8(1) + string(b'Ok') + u8(1) +
                          u8(1) + string(b'red') + u8(4) + u8(1) + u8(1) + u8(2)),
    }


SEEDS = {
    'login-740.bin': seed(740, b'\x0a' + login(740)),
    'login-860.bin': seed(860, b'\x17' + login(860)),
    'login-1000.bin': seed(1000, b'\x17' + login(1000) + b'\x0a\x0f\x0f'),
    'login-1098.bin': seed(1098, b'\x17' + login(1098)),
    'answers.bin': seed(1000, b'\x11' + string(b'sig') + b'\x14' + string(b'bad') + b'\x15' + string(b'hi') +
                        b'\x16' + string(b'wait') + u8(5) + b'\x18\x00\x18\x01'),
    'gm-760.bin': seed(760, b'\x0b' + bytes(range(32))),
    'gm-845.bin': seed(845, b'\x0b' + bytes(range(23))),
    'gm-860.bin': seed(860, b'\x0b' + bytes(range(20))),
    'pings-860.bin': seed(860, b'\x1d\x1e\x1e'),
    'pings-953.bin': seed(953, b'\x1d\x1e\x1d'),
    'challenge.bin': seed(860, b'\x1f' + u32(0x11223344) + u8(0x55)),
    'extended.bin': seed(1000, b'\x32\x00' + string(b'ok') + b'\x32\x01' + string(b'hello') + b'\x32\x02' +
                         string(b'')),
    'ignored-1096.bin': seed(1096, b'\x19\x01\x02\x9d' + u32(7) + b'\x9e\x02\x0a\x0b\x01\xa8\x05\xdf\x00\xdf\x01' +
                             u32(1) + u32(2) + b'\xe1' + u32(3) + u8(4) + b'\xf2\x07\xf3' + u16(1) +
                             string(b'old rat') + u8(9) + b'\xf5' + u16(2) + (u16(1) + u8(2) + u16(3)) * 2),
    'ignored-1097.bin': seed(1097, b'\x9e\x02\x0a\x0b\xf5' + u16(0)),
    'unhandled.bin': seed(1000, b'\x00\x63\x01\x02'),
    'short.bin': seed(1098, b'\x17\x01\x02'),
    'no-pending.bin': seed(1000, b'\x0a' + login(1000), (35, NONE)),
    'aware-range.bin': seed(860, b'\x33\x12\x0e\x33\x00\x0e\x33\x11\x0d'),
    'map-860.bin': seed(860, MAP_860),
    'map-1098.bin': seed(1098, b'\x64' + pos(100, 100, 7) + u16(7) + u16(0xFF00) + skips(26 * 14 * 8 - 1) +
                         b'\x65' + pos(100, 100, 7) + skips(26 * 8), (31 | 0x80, NONE)),
    'map-edges.bin': seed(860, b'\x64' + pos(100, 0, 0) + skips(26 * 14 * 8) + b'\x65' + skips(26 * 8)),
    'map-off.bin': seed(860, b'\x64' + pos(100, 100, 16) + skips(26 * 14 * 8)),
    'tiles-860.bin': seed(860, TILES_860),
    'objects-860.bin': seed(860, OBJECTS_860),
    'objects-large.bin': seed(860, b'\x83' + pos(100, 100, 7) + u16(1), (16 | 0x80, NONE)),
    'creatures-860.bin': seed(860, b'\x6a' + pos(100, 100, 7) + u8(0) + monster_860(MONSTER) + CREATURES_860),
    'capitalised.bin': seed(1000, b'\xf3' + u16(1) + string(b'old wise rat') + u8(1), (22 | 0x80, 24)),
}

SEEDS.update(item_seeds())
SEEDS.update(talk_seeds())

def player_seeds():
    """The local player's messages: death, blessings, info, stats, skills, states, cancels, cooldowns, modes,
    walk answers and the kill counters, at 740, 860 and 1098 and under the features that widen them."""
    stats_740 = u16(150) + u16(200) + u16(12345) + u32(4000) + u16(8) + u8(50) + u16(30) + u16(40) + bytes(3)
    stats_1098 = (u32(7) * 4 + u32(1) + u32(0) + u16(300) + u8(1) + u16(1) * 5 + u32(9) * 2 + bytes(4) +
                  u16(1) * 4 + u16(0) + u8(0))
    skills = b''.join(u8(10 + i) + u8(i) for i in range(7))
    counters = b'\xa4\x07' + u32(1500) + b'\xa5\x02' + u32(10000) + b'\xa6' + u32(1000)
    return {
        'player-740.bin': seed(740, b'\x28\x9c\x01\x00\x9f\x01\x02' + u16(2) + b'\x07\x2a\xa0' + stats_740 +
                               b'\xa1' + skills + b'\xa2\x21\xa3' + counters + b'\xa7\x01\x01\x02'),
        'player-860.bin': seed(860, b'\xa3' + u32(5) + b'\xb5\x01\xb6' + u16(300) + b'\xb7' + bytes(range(7)) +
                               b'\xb8\x03\xa7\x00\x00\x00', (68 | 0x80, 50 | 0x80)),
        'player-1098.bin': seed(1098, b'\xa0' + stats_1098 + b'\x28\x00\x32\x28\x01\xa2' + u16(0x4001) +
                                b'\x9f\x00' + u32(1) + b'\x04' + u16(0)),
        'skills-1098.bin': seed(1098, b'\xa1' + b''.join(u16(300 + i) + u16(290) + (u8(i) if i < 7 else b'')
                                                        for i in range(13)), (76 | 0x80, NONE)),
        'stats-1096.bin': seed(1096, b'\xa0' + u32(7) * 4 + u32(1) + u32(0) + u16(300) + u8(1) + double(1.5) +
                               u32(9) * 2 + bytes(4) + u16(1) * 5),
    }


SEEDS.update(player_seeds())

if __name__ == '__main__':
    write_seeds('gamemessage', SEEDS)
