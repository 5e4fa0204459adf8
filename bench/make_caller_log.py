#!/usr/bin/env python3
"""Writes a BBS whose caller log holds a year of calls, for the caller-log
benchmark.

  USER.BBS       COUNT users (make_user_file.py)
  callers.bbs    DAYS days up to now of CALLS calls a day on each of NODES
                 nodes, 128-byte records in the order the calls ended; the
                 calls of each node follow each other without a gap
  LASTUS01.BBS   the record of the caller of node 1's last call in the log
  velmor.ctl     includes base.ctl (the example control file) and sets
                 lines, lastcallers and callerlog

Everything follows from the options and from today's date.
Usage: make_caller_log.py DIR --users N --nodes K --calls C --days D --ctl FILE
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
LOG_RECORD = 128


def dos_date(t):
    return ((t.tm_year - 1980) << 9) | (t.tm_mon << 5) | t.tm_mday


def dos_time(second_of_day):
    return ((second_of_day // 3600) << 11) | ((second_of_day // 60 % 60) << 5) | (
        second_of_day % 60 // 2)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("dir")
    p.add_argument("--users", type=int, required=True)
    p.add_argument("--nodes", type=int, required=True)
    p.add_argument("--calls", type=int, required=True)
    p.add_argument("--days", type=int, required=True)
    p.add_argument("--ctl", required=True)
    a = p.parse_args()
    ctl = os.path.abspath(a.ctl)

    os.makedirs(a.dir, exist_ok=True)
    os.chdir(a.dir)
    sys.argv = ["make_user_file.py", "USER.BBS", str(a.users)]
    make_user_file.main()
    users = []
    with open("USER.BBS", "rb") as f:
        while True:
            r = f.read(RECORD)
            if len(r) < RECORD:
                break
            users.append((r[0:36], r[36:72], struct.unpack_from("<H", r, 128)[0]))
    users = users[1:]

    now = time.time()
    t = time.localtime(now)
    midnight = time.mktime((t.tm_year, t.tm_mon, t.tm_mday, 0, 0, 0, 0, 0, -1))
    slot = 86400 // a.calls  # seconds between a node's log-ons
    state = 4321
    last = None
    with open("callers.bbs", "wb") as out:
        for back in range(a.days - 1, -1, -1):
            day = time.localtime(midnight - back * 86400 + 3600)
            date = dos_date(day)
            batch = []
            for n in range(a.calls):
                for node in range(1, a.nodes + 1):
                    on = n * slot + node
                    if back == 0 and on + slot > (now - midnight):
                        continue  # not yet
                    state = (state * 1103515245 + 12345) & 0x7FFFFFFF
                    name, city, calls = users[state % len(users)]
                    off = on + 60 + state % (slot - 80)
                    r = bytearray(LOG_RECORD)
                    r[0:36] = name
                    r[36:72] = city
                    struct.pack_into("<HHHHHH", r, 72, date, dos_time(on), date, dos_time(off),
                                     node, 0x8000)
                    struct.pack_into("<HH", r, 84, 20, 20)
                    struct.pack_into("<HHHH", r, 96, 0, state % 3, 0, state % 900)
                    struct.pack_into("<H", r, 104, calls)
                    batch.append(bytes(r))
                    if node == 1:
                        last = (name, city, calls, date, dos_time(on), (off - on) // 60)
            out.write(b"".join(batch))

    name, city, calls, date, on, minutes = last
    r = bytearray(RECORD)
    r[0:36] = name
    r[36:72] = city
    struct.pack_into("<H", r, 128, calls)
    struct.pack_into("<H", r, 140, 2)
    r[161] = RECORD // 20
    struct.pack_into("<H", r, 162, minutes)
    struct.pack_into("<HH", r, 192, date, on)
    with open("LASTUS01.BBS", "wb") as f:
        f.write(r)

    shutil.copyfile(ctl, "base.ctl")
    with open("velmor.ctl", "w") as f:
        f.write("#include base.ctl\nlines %d\nlastcallers 50\ncallerlog callers\n" % a.nodes)


if __name__ == "__main__":
    main()
