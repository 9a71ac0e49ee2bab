#!/usr/bin/env python3
"""The edge shadows as ImageMagick reads them, independently of Qt.

`identify -verbose` must show a 16 x 6 image whose histogram holds six
colours, each black on 16 pixels, with the alphas 20, 15, 10, 6, 3 and 1;
the pixel listing of `convert ... txt:-` must put them in rows from the
shadow's edge inwards (the top row for the top shadow, the bottom row for
the bottom one).

Usage: check_shadows.py <images folder>
"""
import os
import re
import subprocess
import sys

ALPHAS = [20, 15, 10, 6, 3, 1]
SHADOWS = {"list-shadow-6.png": ALPHAS, "list-shadow-bottom-6.png": list(reversed(ALPHAS))}


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=60).stdout


def check(path, rows):
    failures = []
    verbose = run("identify", "-verbose", path)
    if not re.search(r"^\s*Geometry: 16x6\+0\+0$", verbose, re.M):
        failures.append("not 16 x 6")
    histogram = verbose.split("Histogram:", 1)[1] if "Histogram:" in verbose else ""
    colours = re.findall(r"^\s*(\d+): \((\d+),(\d+),(\d+),(\d+)\)", histogram, re.M)
    found = sorted(((int(n), int(r), int(g), int(b), int(a)) for n, r, g, b, a in colours), key=lambda c: -c[4])
    expected = [(16, 0, 0, 0, a) for a in ALPHAS]
    if found != expected:
        failures.append("histogram %s, expected %s" % (found, expected))
    pixels = re.findall(r"^(\d+),(\d+): \((\d+),(\d+),(\d+),(\d+)\)", run("convert", path, "txt:-"), re.M)
    by_row = {}
    for x, y, r, g, b, a in pixels:
        by_row.setdefault(int(y), set()).add((int(r), int(g), int(b), int(a)))
    listed = [sorted(by_row.get(y, set())) for y in range(6)]
    if listed != [[(0, 0, 0, a)] for a in rows]:
        failures.append("rows %s, expected the alphas %s" % (listed, rows))
    return failures


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1])
        return 2
    failed = False
    for name, rows in SHADOWS.items():
        for failure in check(os.path.join(argv[1], name), rows):
            print("%s: %s" % (name, failure))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
