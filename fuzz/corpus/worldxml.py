#!/usr/bin/env python3
"""Writes the seed files of fuzz_worldxml into worldxml/: the first byte picks the reader (0 houses, 1 spawns,
2 monster list, 3 creature file), the rest is the file, like the round trips' files and their refusals."""
from seedfiles import write_seeds

DECL = b'<?xml version="1.0" encoding="UTF-8" ?>\n'

HOUSES = DECL + b'''<houses>
    <house name="Alley" houseid="4" entryx="65535" entryy="65535" entryz="255" rent="0" townid="0" size="0" guildhall="0" />
    <house name="Harbour Row 1" houseid="3" entryx="100" entryy="200" entryz="7" rent="500" townid="2" size="24" guildhall="1" />
    <house houseid="12" guildhall="true" />
</houses>
'''

SPAWNS = DECL + b'''<spawns>
    <spawn centerx="100" centery="100" centerz="7" radius="2">
        <monster name="rat" spawntime="60" direction="2" x="1" y="0" z="7" />
        <monster name=" RAT " x="3" y="0" z="7" />
        <npc name="nobody known" spawntime="0" direction="4" x="0" y="-1" z="7" />
    </spawn>
    <spawn centerx="2147483647" centery="100" centerz="7" radius="-1">
        <monster name="rat" x="1" y="0" z="7" />
    </spawn>
</spawns>
'''

SEEDS = {
    'houses.xml': b'\0' + HOUSES,
    'houses-root.xml': b'\0' + DECL + b'<house><house houseid="1"/></house>',
    'houses-tag.xml': b'\0' + DECL + b'<houses><house houseid="1"/><flat/></houses>',
    'houses-deep.xml': b'\0' + b'<a>' * 100,
    'spawns.xml': b'\1' + SPAWNS,
    'spawns-subnode.xml': b'\1' + b'<spawns><spawn centerx="1" centery="1" centerz="7" radius="1"><tree/></spawn></spawns>',
    'spawns-root.xml': b'\1' + b'<spawn/>',
    'monsters.xml': b'\2' + b'<monsters><monster file="rat"/><monster file="rat.xml"/></monsters>',
    'monsters-missing.xml': b'\2' + b'<monsters><monster file="../../nothing"/></monsters>',
    'monsters-root.xml': b'\2' + b'<list/>',
    'dragon.xml': b'\3' + b'<monster name=" dRAGON lord "><look type="39" head="2" body="3" legs="4" feet="5" addons="1" mount="x"/></monster>',
    'item-look.xml': b'\3' + b'<npc name="rat"><look type="0" typeex="1500"/></npc>',
    'creature-root.xml': b'\3' + b'<house name="x"><look type="1"/></house>',
    'broken.xml': b'\3' + b'<monster name="a"><look',
}


def main():
    write_seeds('worldxml', SEEDS)


if __name__ == '__main__':
    main()
