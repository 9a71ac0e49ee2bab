#!/usr/bin/python3
"""An independent reader and fixture writer of telemetry data files (.otd),
written from the format text alone with the struct module.

  otd_dump.py dump FILE             the header lists and every series of a
                                    version 2 file, one line each (below)
  otd_dump.py points FILE NAME      the points of one series: x TAB y per
                                    line, as telemetry-cli points prints them
  otd_dump.py v1 OUT < FIXTURE.json writes a version 1 file
  otd_dump.py v1-many DIR < JSON    writes DIR/NAME for every NAME: FIXTURE
                                    of a JSON object

dump prints, for a file the program may read:
  company: TEXT
  start_ns: TIME                    the stored date's time
  series 'NAME' type T units 'U' format 'F' count N [first X Y last X Y]
applying the reading rules: only value types 1 and 4 are kept (others read
as 3), the display unit falls back to the native one, series without points
are left out.

A version 1 fixture is JSON: {"header": TAGGED, "series": [{"name": TAGGED,
"count": N (optional, else the number of points), "points": [[TAGGED,
TAGGED], ...]}], "series_count": S (optional), "tail": "HEX" (optional)}.
TAGGED is a JSON value: null, true/false, an integer (a 32-bit number), a
fraction (a double), a string, a list, an object (a map), or one of the
objects
  {"date": NS}                                 tag 3
  {"num": V, "kind": K, "unit": [[P, B, E]...]} tag 2 (kind 0..3)
  {"raw": "HEX"}                               these bytes as they are
"""
import json
import os
import struct
import sys

PREFIX_LETTERS = "YZEPTGMk munpfazy"  # prefix -8 .. 8; 0 has no letter
BASES = ["", "A", "dC", "C", "F", "g", "Hz", "J", "m", "N", "O", "%", "s", "V", "W"]


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            raise EOFError("file ends early")
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return values if len(values) > 1 else values[0]

    def bytes(self, n):
        if self.pos + n > len(self.data):
            raise EOFError("file ends early")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b


def unit_text(factors):
    if not factors:
        return ""
    parts = []
    for prefix, base, exponent in factors:
        text = PREFIX_LETTERS[prefix + 8].strip() + BASES[base]
        if exponent != 1:
            text += "^%d" % exponent
        parts.append(text)
    return "[" + "*".join(parts) + "]"


def read_unit(r):
    count = r.take("<B")
    factors = [r.take("<bBb") for _ in range(count)]
    # The unit ends at the first factor without a base.
    out = []
    for f in factors:
        if f[1] == 0:
            break
        out.append(f)
    return out


class Vector:
    def __init__(self, magnitude, unit):
        self.magnitude = magnitude
        self.unit = unit


class Date:
    def __init__(self, ns):
        self.ns = ns


def read_value(r):
    """One record of the core library's binary value form."""
    hi = r.take("<I")
    if hi & 0xFFF80000 != 0xFFF80000:
        lo = r.take("<I")
        if hi & 0x7FF80000 != 0x7FF80000:
            return struct.unpack("<d", struct.pack("<II", lo, hi))[0]
        tag = hi >> 16
        if tag == 0x7FF8:
            return {0: None, 1: False, 2: True}[hi & 0xFFFF]
        if tag == 0x7FF9:
            return struct.unpack("<i", struct.pack("<I", lo))[0]
        if tag == 0x7FFC:
            v = ((hi & 0xFFFF) << 32) | lo
            return v - (1 << 48) if v & (1 << 47) else v
        raise ValueError("unexpected immediate tag %#x" % tag)
    tag = hi >> 16
    if tag == 0xFFF8:
        kind = r.take("<B")
        magnitude = float(r.take({0: "<b", 1: "<i", 2: "<d"}[kind]))
        return Vector(magnitude, read_unit(r))
    if tag == 0xFFF9:
        return Date(r.take("<Q"))
    if tag == 0xFFFA:
        return r.bytes(r.take("<i")).decode("utf-8")
    if tag == 0xFFFB:
        return [read_value(r) for _ in range(r.take("<I"))]
    if tag == 0xFFFC:
        out = {}
        for _ in range(r.take("<I")):
            k = read_value(r)
            out[k] = read_value(r)
        return out
    raise ValueError("unexpected heap tag %#x" % tag)


def read_v2(data):
    r = Reader(data)
    if r.bytes(4) != b"QOTF" or r.take("<i") != 2:
        raise ValueError("not a version 2 file")
    header = read_value(r)
    series = []
    for i, name in enumerate(header["series"]):
        n = r.take("<I")
        points = [r.take("<dd") for _ in range(n)]
        series.append((i, name, points))
    return header, series


def dump(path):
    with open(path, "rb") as f:
        header, series = read_v2(f.read())
    print("company: %s" % header["company"])
    print("start_ns: %d" % header["start"].ns)
    for i, name, points in series:
        if not points:
            continue
        t = header["types"][i]
        native = header["nativeUnits"][i]
        display = header["displayUnits"][i]
        native_unit = native.unit if isinstance(native, Vector) else []
        display_unit = display.unit if isinstance(display, Vector) else native_unit
        fmt = header["formats"][i] if isinstance(header["formats"][i], str) else ""
        line = "series '%s' type %d units '%s' format '%s' count %d" % (
            name, t if t in (1, 4) else 3, unit_text(display_unit), fmt, len(points))
        line += " first %.17g %.17g last %.17g %.17g" % (points[0] + points[-1])
        print(line)


def points(path, wanted):
    with open(path, "rb") as f:
        _, series = read_v2(f.read())
    for _, name, pts in series:
        if name == wanted:
            for x, y in pts:
                print("%.17g\t%.17g" % (x, y))
            return 0
    return 1


def tagged(v):
    """Version 1's tagged encoding of a fixture value."""
    if v is None:
        return b"\x00"
    if isinstance(v, bool):
        return b"\x01" + struct.pack("<B", 1 if v else 0)
    if isinstance(v, int):
        return tagged({"num": v, "kind": 1})
    if isinstance(v, float):
        return tagged({"num": v, "kind": 3})
    if isinstance(v, str):
        b = v.encode("utf-8")
        return b"\x04" + struct.pack("<I", len(b)) + b
    if isinstance(v, list):
        return b"\x05" + struct.pack("<I", len(v)) + b"".join(tagged(x) for x in v)
    if "raw" in v:
        return bytes.fromhex(v["raw"])
    if "date" in v:
        return b"\x03" + struct.pack("<q", v["date"])
    if "num" in v:
        kind = v.get("kind", 3)
        body = {0: lambda x: struct.pack("<b", x), 1: lambda x: struct.pack("<i", x),
                2: lambda x: struct.pack("<q", x), 3: lambda x: struct.pack("<dd", x, -1.0)}[kind](v["num"])
        unit = v.get("unit", [])
        return (b"\x02" + struct.pack("<B", kind) + body + struct.pack("<B", len(unit)) +
                b"".join(struct.pack("<bBb", *f) for f in unit))
    out = b"\x06" + struct.pack("<I", len(v))
    for k, x in v.items():
        out += tagged(k) + tagged(x)
    return out


def write_v1(out_path, fixture):
    out = b"QOTF" + struct.pack("<i", 1) + tagged(fixture["header"])
    series = fixture.get("series", [])
    out += struct.pack("<I", fixture.get("series_count", len(series)))
    for s in series:
        pts = s.get("points", [])
        out += tagged(s["name"]) + struct.pack("<I", s.get("count", len(pts)))
        for x, y in pts:
            out += tagged(x) + tagged(y)
    out += bytes.fromhex(fixture.get("tail", ""))
    with open(out_path, "wb") as f:
        f.write(out)


def main(argv):
    if len(argv) == 3 and argv[1] == "dump":
        dump(argv[2])
        return 0
    if len(argv) == 4 and argv[1] == "points":
        return points(argv[2], argv[3])
    if len(argv) == 3 and argv[1] == "v1":
        write_v1(argv[2], json.load(sys.stdin))
        return 0
    if len(argv) == 3 and argv[1] == "v1-many":
        for name, fixture in json.load(sys.stdin).items():
            write_v1(os.path.join(argv[2], name), fixture)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
