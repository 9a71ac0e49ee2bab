#!/usr/bin/env python3
"""The status items' size and capture-time texts, computed independently.

Works exactly from the rules the texts follow: a size in the largest unit of
1024 up to GB that fits, rounded half up on the exact value of the quotient
and written in its shortest fixed-point form; a capture time as whole hours
(from one hour on) and minutes padded to two digits. Writes the cases the
QML test checks, with the texts these rules give, as JSON: the table is
tests/data/statusbar/format-cases.json, and --check fails when that file is
not what this script writes now.

Usage: format_reference.py [--check] FILE
"""
import json
import math
import random
import sys
from decimal import ROUND_HALF_UP, Decimal, localcontext

UNITS = ["Bytes", "KB", "MB", "GB"]


def format_bytes(size, decimals):
    if not math.isfinite(size) or size <= 0:
        return "0 Bytes"
    places = max(decimals, 0)
    k = 0
    while k < 3 and 1024 ** (k + 1) <= size:
        k += 1
    # Digits enough for the exact quotient of any double by a power of two.
    with localcontext() as context:
        context.prec = 1000
        quotient = Decimal(size) / Decimal(1024 ** k)
        rounded = quotient.quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)
    text = format(rounded, "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text + " " + UNITS[k]


def format_duration(seconds):
    hours = "%dh " % math.floor(seconds / 3600) if seconds >= 3600 else ""
    return hours + "%02dm" % (math.floor(seconds / 60) % 60)


# Sizes as JSON numbers, and the words for those JSON has none of.
SPECIAL = {"NaN": math.nan, "Infinity": math.inf, "-Infinity": -math.inf}


def byte_cases():
    sizes = [0, -1, -1536, 1, 2, 1023, 1024, 1025, 1536, 1000000, 1024 ** 2 - 1, 1024 ** 2,
             1024 ** 3 - 525, 1024 ** 3 - 524, 1024 ** 3 - 1, 1024 ** 3, 1024 ** 4 - 1, 1024 ** 4,
             1024 ** 4 * 1000, 2 ** 53, 2 ** 53 + 2, 1e21 * 1024 ** 3, 1e30, 1.7976931348623157e308]
    # Ties at three decimals in each unit: quotients of 125 m / 16 for odd m
    # end in a 5 at the fourth place.
    for k in range(1, 4):
        for m in (1, 3, 125, 129):
            sizes.append(125 * m * 2 ** (10 * k - 4))
    rng = random.Random(20240501)
    for _ in range(200):
        exponent = rng.uniform(0, 42)
        sizes.append(int(2 ** exponent))
    for _ in range(50):
        sizes.append(rng.randrange(0, 2 ** 53))
    cases = []
    for size in sizes:
        for decimals in (3, 0, 1, 2, 5, -1):
            if decimals != 3 and len(cases) % 4:
                continue
            cases.append({"bytes": size, "decimals": decimals, "text": format_bytes(size, decimals)})
    for word, size in SPECIAL.items():
        cases.append({"bytes": word, "decimals": 3, "text": format_bytes(size, 3)})
    # Fractions of bytes are rounded just the same.
    for size in (1536.5, 1024.0005, 1048575.9995, 0.25):
        cases.append({"bytes": size, "decimals": 3, "text": format_bytes(size, 3)})
    return cases


def duration_cases():
    seconds = [0, 0.5, 59, 59.9, 60, 61, 599, 600, 3599, 3599.99, 3600, 3660, 5400, 35999, 36000, 86399,
               86400, 90000, 359999, 360000, 1e9]
    rng = random.Random(1700000000)
    seconds += [rng.randrange(0, 10 ** 7) for _ in range(100)]
    seconds += [rng.uniform(0, 10 ** 6) for _ in range(50)]
    return [{"seconds": s, "text": format_duration(s)} for s in seconds]


def table():
    return {"formatBytes": byte_cases(), "formatDuration": duration_cases()}


def main(argv):
    args = argv[1:]
    check = args[:1] == ["--check"]
    if check:
        args = args[1:]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[-1])
        return 2
    text = json.dumps(table(), indent=1) + "\n"
    if check:
        with open(args[0], encoding="utf-8") as f:
            if f.read() != text:
                print("%s is not what the reference writes: run %s %s" % (args[0], argv[0], args[0]))
                return 1
        return 0
    with open(args[0], "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
