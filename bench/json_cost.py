#!/usr/bin/env python3
"""What letter J adds to a full run: the full run with and without J,
alternately, on a BBS that bench/run_bench.sh kept (KEEP=DIR), so that both
see the same load on a shared machine. Before each run every report on file
is altered and the stored state put back, as run_bench.sh does, so that each
run writes every report.

    bench/json_cost.py VELMOR BBS_DIR [RUNS]

Prints the best and the median elapsed time of each, in milliseconds, and
their ratios."""
import os
import shutil
import statistics
import subprocess
import sys
import time

from alter_reports import alter_reports


def settle(bbs):
    alter_reports(os.path.join(bbs, "out"))
    state = os.path.join(bbs, "state")
    for name in os.listdir(state):
        shutil.copy2(os.path.join(state, name), os.path.join(bbs, name))
    os.sync()


def timed(velmor, bbs, letters):
    settle(bbs)
    args = [velmor, letters, "LASTUS01.BBS", "USER.BBS", "out/", "/n1", "/fvelmor.log"]
    start = time.perf_counter()
    subprocess.run(args, cwd=bbs, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    return (time.perf_counter() - start) * 1000


def main():
    velmor, bbs = os.path.realpath(sys.argv[1]), sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 41
    without, with_j = [], []
    for _ in range(runs):
        without.append(timed(velmor, bbs, "RATYU+O+NI"))
        with_j.append(timed(velmor, bbs, "RATYU+O+NIJ"))
    for name, f in (("best", min), ("median", statistics.median)):
        a, b = f(without), f(with_j)
        print(f"{name:6}  without J {a:7.2f} ms  with J {b:7.2f} ms  ratio {b / a:.3f}")


if __name__ == "__main__":
    main()
