#!/usr/bin/python3
"""Checks a time-stamped CSV export against what it must hold, computed here
from the row times alone, and splits it with the csv module.

Usage: csv_check.py FILE EXPECT.json      exit 1 and one line per mismatch

EXPECT is {"header": [names...], "start_ms": Unix ms of the telemetry's
start, "rows": [[seconds, value, value, ...], ...]}: each row's seconds since
the start and its values in display units. The check:
  - no byte order mark, every line ends in CR LF;
  - the header as given;
  - MJD = 40587 + Unix ms / 86400000, 8 decimals, computed exactly;
  - DateTime = the row time in the local zone (TZ) as yyyy-MM-ddTHH:mm:ss.zzz,
    empty for a time outside the years 1 to 9999;
  - Seconds read back as exactly the given double;
  - every value equal to the given one to 15 significant digits.
"""
import csv
import datetime
import io
import json
import math
import sys
from fractions import Fraction

DAY_MS = 86400000


def mjd_text(ms):
    day, rest = divmod(ms, DAY_MS)
    digits = Fraction(rest * 10**8, DAY_MS)
    rounded = math.floor(digits + Fraction(1, 2))
    day += 40587
    if rounded >= 10**8:
        day += 1
        rounded -= 10**8
    return "%d.%08d" % (day, rounded)


def local_text(ms):
    try:
        t = datetime.datetime.fromtimestamp(ms // 1000)
    except (ValueError, OverflowError, OSError):
        return ""
    return "%04d" % t.year + t.strftime("-%m-%dT%H:%M:%S.") + "%03d" % (ms % 1000)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    with open(argv[2]) as f:
        expect = json.load(f)
    problems = []
    if data.startswith(b"\xef\xbb\xbf"):
        problems.append("byte order mark")
    if data and not data.endswith(b"\r\n"):
        problems.append("last line without CR LF")
    if data.replace(b"\r\n", b"").find(b"\n") >= 0 or data.replace(b"\r\n", b"").find(b"\r") >= 0:
        problems.append("a line end that is not CR LF")
    rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
    if not rows or rows[0] != expect["header"]:
        problems.append("header %r, expected %r" % (rows[:1], expect["header"]))
    body = rows[1:]
    if len(body) != len(expect["rows"]):
        problems.append("%d rows, expected %d" % (len(body), len(expect["rows"])))
    for n, (got, want) in enumerate(zip(body, expect["rows"]), start=1):
        seconds = want[0]
        ms = expect["start_ms"] + math.trunc(seconds * 1000)
        if got[0] != mjd_text(ms):
            problems.append("row %d: MJD %s, expected %s" % (n, got[0], mjd_text(ms)))
        if got[1] != local_text(ms):
            problems.append("row %d: DateTime %s, expected %s" % (n, got[1], local_text(ms)))
        if float(got[2]) != seconds:
            problems.append("row %d: Seconds %s, expected %r" % (n, got[2], seconds))
        values = got[3:]
        if len(values) != len(want) - 1:
            problems.append("row %d: %d values, expected %d" % (n, len(values), len(want) - 1))
            continue
        for text, value in zip(values, want[1:]):
            if "%.14e" % float(text) != "%.14e" % value:
                problems.append("row %d: value %s, expected %r" % (n, text, value))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
