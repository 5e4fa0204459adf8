#!/usr/bin/env python3
"""Checks that every file of a layer includes headers only from its own
folder and the folders below it (docs/layout.md). Tests beside the code, and
the programs and test folders on top of the layers, may include anything.

    scripts/check_layers.py [source root]

Prints each include that goes up, with its file and line, and exits 1 when
there is one."""
import os
import re
import sys

# Lowest first: a folder may use its own headers and those of the folders
# before it.
LAYERS = ["platform", "base", "config", "formats", "store", "intake", "output", "reports", "run"]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"')


def check(root):
    wrong = []
    for layer in LAYERS:
        folder = os.path.join(root, layer)
        if not os.path.isdir(folder):
            wrong.append(f"{layer}/: missing")
            continue
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cc")) or name.endswith("_test.cc"):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if target not in RANK:
                        wrong.append(f"{layer}/{name}:{number}: includes from {target}/, "
                                     "which is no layer")
                    elif RANK[target] > RANK[layer]:
                        wrong.append(f"{layer}/{name}:{number}: includes {line.strip()[9:]}, "
                                     f"from {target}/ above {layer}/")
    return wrong


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    wrong = check(root)
    for w in wrong:
        print(w)
    if wrong:
        print(f"{len(wrong)} include(s) against the layers (see docs/layout.md)")
        return 1
    print("layers: every include goes down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
