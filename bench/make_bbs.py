#!/usr/bin/env python3
"""Writes the files of a BBS in full swing for the run benchmarks.

  USER.BBS        COUNT 240-byte user records (make_user_file.py)
  velmor.dat      today's callers, spread over the day up to now, in order
  velmor2.dat     yesterday's callers
  lastcall.dat    the last n callers
  USAGExx.DAT     per node DAYS days of minutes by hour (slots 1..DAYS)
  LASTUS01.BBS    the record of a caller who has just logged off node 1
  velmor.ctl      includes base.ctl (the example control file) and sets
                  lines and lastcallers

Days of usage and caller lists are written directly instead of by
replaying calls, which at 90 days and hundreds of nodes would take hours.
Everything follows from the options (a constant-seeded generator) and from
today's date, which the program itself compares against.

Usage: make_bbs.py DIR --users N --nodes K --callers C --days D --ctl FILE
"""
import argparse
import os
import shutil
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_user_file  # noqa: E402

RECORD = 240
SLOTS = 91
DAY_SIZE = 97
LAST_CALLERS = 50
SPEEDS = [0, 2400, 9600, 14400, 19200, 28800, 33600]


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def below(self, n):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 4) % n


def dos_date(t):
    return ((t.tm_year - 1980) << 9) | (t.tm_mon << 5) | t.tm_mday


def dos_time(minute_of_day, second):
    return ((minute_of_day // 60) << 11) | ((minute_of_day % 60) << 5) | (second // 2)


def read_users(path, wanted, count, rng):
    """`wanted` records picked over the whole user file."""
    out = []
    with open(path, "rb") as f:
        for _ in range(wanted):
            f.seek(rng.below(count) * RECORD)
            out.append(bytearray(f.read(RECORD)))
    return out


def caller_list(users, day, last_minute, nodes, rng):
    """Callers of one day, in order of log-on, each with its node and speed."""
    n = len(users)
    records = []
    for i, r in enumerate(users):
        start = (i * max(last_minute - 60, 1)) // max(n, 1)
        onfor = 3 + rng.below(40)
        r = bytearray(r)
        r[142] = 1 + i % nodes
        struct.pack_into("<H", r, 162, onfor)
        struct.pack_into("<I", r, 186, SPEEDS[rng.below(len(SPEEDS))])
        struct.pack_into("<HH", r, 192, dos_date(day), dos_time(start, 2 * rng.below(30)))
        struct.pack_into("<I", r, 210, rng.below(2000))
        records.append(bytes(r))
    return b"".join(records)


def usage_file(days, hour_now, node, rng):
    image = bytearray(SLOTS * DAY_SIZE)
    image[0] = 1
    for slot in range(1, days + 1):
        base = slot * DAY_SIZE
        image[base] = 1
        for h in range(24):
            if slot == 1 and h > hour_now:
                break
            busy = 10 if 8 <= h <= 23 else 3
            minutes = rng.below(6 * busy + 1) + (node % 7)
            struct.pack_into("<i", image, base + 1 + 4 * h, min(minutes, 60))
    return bytes(image)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("dir")
    p.add_argument("--users", type=int, required=True)
    p.add_argument("--nodes", type=int, required=True)
    p.add_argument("--callers", type=int, required=True)
    p.add_argument("--days", type=int, required=True)
    p.add_argument("--ctl", required=True)
    a = p.parse_args()

    os.makedirs(a.dir, exist_ok=True)
    os.chdir(a.dir)
    rng = Lcg(4321)
    sys.argv = ["make_user_file.py", "USER.BBS", str(a.users)]
    make_user_file.main()

    now = time.time()
    today = time.localtime(now)
    yesterday = time.localtime(now - 86400)
    minute_now = today.tm_hour * 60 + today.tm_min
    with open("velmor.dat", "wb") as f:
        # Only the part of today that has passed: 0:00 shows an empty list.
        todays = a.callers * minute_now // 1440
        f.write(caller_list(read_users("USER.BBS", todays, a.users, rng), today,
                            minute_now, a.nodes, rng))
    with open("velmor2.dat", "wb") as f:
        f.write(caller_list(read_users("USER.BBS", a.callers, a.users, rng), yesterday,
                            1440, a.nodes, rng))
    with open("lastcall.dat", "wb") as f:
        f.write(caller_list(read_users("USER.BBS", LAST_CALLERS, a.users, rng), yesterday,
                            1440, a.nodes, rng))
    for node in range(1, a.nodes + 1):
        with open("USAGE%02X.DAT" % node, "wb") as f:
            f.write(usage_file(a.days, today.tm_hour, node, rng))

    # The caller who has just logged off node 1: on for 20 minutes up to now
    # (from midnight when it is earlier than 0:20).
    last = read_users("USER.BBS", 1, a.users, rng)[0]
    onfor = min(20, max(minute_now, 1))
    struct.pack_into("<H", last, 162, onfor)
    struct.pack_into("<HH", last, 192, dos_date(today),
                     dos_time(max(minute_now - onfor, 0), 0))
    with open("LASTUS01.BBS", "wb") as f:
        f.write(last)

    shutil.copyfile(a.ctl, "base.ctl")
    with open("velmor.ctl", "w") as f:
        f.write("#include base.ctl\nlines %d\nlastcallers %d\n" % (a.nodes, LAST_CALLERS))


if __name__ == "__main__":
    main()
