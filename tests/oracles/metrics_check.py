#!/usr/bin/python3
"""Recomputes the chart selection metrics of cases dumped by the chart
metrics test and fails when they disagree.

Each case holds the samples (x, y raw), the scale into display units, the
window [left, right] and the values the program computed: the time-weighted
mean of the sample-and-hold signal over the window (the last value held to
the window's end), the deviation about it scaled by N / (N - 1) for the N
samples in force over the window, and the least-squares slope and intercept
through the samples inside the window.

Usage: metrics_check.py <cases.json>      exit 1 and one line per mismatch
"""
import bisect
import json
import math
import sys

import numpy

TOLERANCE = 1e-9


def held_pieces(x, y, left, right):
    """(value, length) of each stretch of the held signal over the window,
    and the first and last sample index in force."""
    n = len(x)
    g = max(bisect.bisect_right(x, left) - 1, 0)
    last = bisect.bisect_left(x, right) - 1  # the last sample before right
    pieces = []
    r = left
    for k in range(g, n):
        if r >= right:
            break
        t = min(x[k + 1], right) if k + 1 < n else right
        if t > r:
            pieces.append((y[k], t - r))
            r = t
    return pieces, g, last


def mean_and_deviation(x, y, left, right):
    pieces, g, m = held_pieces(x, y, left, right)
    if g >= m:
        return y[g], 0.0
    width = right - left
    mean = sum(v * t for v, t in pieces) / width
    total = sum((v - mean) ** 2 * t for v, t in pieces)
    samples = m + 1 - g
    total /= (samples - 1) / samples * width
    return mean, math.sqrt(total)


def fit(x, y, left, right):
    b = max(left, x[0])
    d = min(right, x[-1])
    inside = [k for k in range(len(x)) if b <= x[k] <= d]
    if len(inside) < 2 or b >= d:
        return 0.0, None
    x0 = x[inside[0]]
    xs = numpy.array([x[k] - x0 for k in inside])
    ys = numpy.array([y[k] for k in inside])
    slope, intercept0 = numpy.polyfit(xs, ys, 1)
    return float(slope), float(intercept0 - slope * x0)


def close(got, want, magnitude):
    return abs(got - want) <= TOLERANCE * max(abs(want), magnitude)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        cases = json.load(f)
    failures = 0
    for i, c in enumerate(cases):
        x = c["x"]
        y = [v * c["scale"] for v in c["y"]]
        left, right = c["left"], c["right"]
        size = max(abs(v) for v in y)
        mean, deviation = mean_and_deviation(x, y, left, right)
        slope, intercept = fit(x, y, left, right)
        span = max(x[-1] - x[0], 1e-300)
        checks = [
            ("average", c["average"], mean, size),
            ("deviation", c["deviation"], deviation, size),
            ("slope", c["slope"], slope, size / span),
        ]
        if intercept is not None:
            checks.append(("intercept", c["intercept"], intercept, size + abs(slope) * abs(x[0])))
        for name, got, want, magnitude in checks:
            if not close(got, want, magnitude):
                failures += 1
                print(f"case {i}: {name} {got!r}, expected {want!r} (window {left!r}..{right!r}, {len(x)} samples)")
    print(f"{len(cases)} cases, {failures} mismatches")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
