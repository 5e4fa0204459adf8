#!/usr/bin/env python3
"""Writes a Maximus user file of N 240-byte records for the scan benchmark.

The contents are fixed by the record count alone (a linear congruential
generator with a constant seed), so every run times the same bytes.
Usage: make_user_file.py PATH [COUNT]
"""
import struct
import sys

RECORD = 240
NAMES = [b"Ann", b"Bob", b"Carla", b"Dmitri", b"Eve", b"Farid", b"Gwen", b"Hugo"]
PRIVS = [-2, 0, 1, 2, 2, 2, 3, 5, 10]
# Keys go with a user's standing, so a BBS has a handful of key sets.
KEY_SETS = [0x0, 0x1, 0x3, 0x7, 0x101, 0x401, 0x10F, 0xFFFF]


def main():
    path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    state = 12345
    batch = []
    with open(path, "wb") as out:
        for i in range(count):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            r = bytearray(RECORD)
            name = b"%s %s %d" % (NAMES[state % 8], NAMES[(state >> 3) % 8], i)
            r[0:len(name)] = name[:35]
            city = b"Town %d" % (state % 977)
            r[36:36 + len(city)] = city
            if state & 0x100:
                alias = b"Alias%d" % i
                r[72:72 + len(alias)] = alias[:20]
            struct.pack_into("<H", r, 128, 1 + (state >> 4) % 3000)
            r[135] = 0x10 if state & 0x200 else 0
            struct.pack_into("<h", r, 140, PRIVS[(state >> 5) % len(PRIVS)])
            r[161] = RECORD // 20
            struct.pack_into("<I", r, 196, KEY_SETS[(state >> 7) % len(KEY_SETS)])
            struct.pack_into("<I", r, 202, (state >> 2) % 500000)
            struct.pack_into("<I", r, 206, (state >> 9) % 2000000)
            batch.append(bytes(r))
            if len(batch) == 4096:
                out.write(b"".join(batch))
                batch = []
        out.write(b"".join(batch))


if __name__ == "__main__":
    main()
