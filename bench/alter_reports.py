#!/usr/bin/env python3
"""Alters the last byte of every report in a folder, in place, so that the
next run finds each of them changed and writes it again.

    bench/alter_reports.py FOLDER"""
import os
import sys


def alter_reports(folder):
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            continue
        with open(path, "r+b") as f:
            f.seek(-1, os.SEEK_END)
            last = f.read(1)
            f.seek(-1, os.SEEK_END)
            f.write(bytes([last[0] ^ 0x55]))


if __name__ == "__main__":
    alter_reports(sys.argv[1])
