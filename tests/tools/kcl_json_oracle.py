#!/usr/bin/env python3
"""JSON documents are Kcl literals: python's json.loads of each
tests/data/json/*.json must equal json.loads of what `kcl literal` prints for
it, up to the documented differences of the literal form:

- numbers compare by value (a negative number is read as a double, and the
  typed text writes doubles with 16 significant digits);
- a map entry whose value is null leaves no key;
- the escapes \\u and \\/ are refused with "Invalid escape sequence" at the
  escape's second character (a TAB counts 4 columns, CR is ignored)."""

import json
import math
import pathlib
import subprocess
import sys


def without_null_entries(value):
    if isinstance(value, dict):
        return {k: without_null_entries(v) for k, v in value.items() if v is not None}
    if isinstance(value, list):
        return [without_null_entries(v) for v in value]
    return value


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def difference(a, b, where="$"):
    """None when equal, else a description of the first difference."""
    if is_number(a) and is_number(b):
        if a == b or math.isclose(a, b, rel_tol=1e-15, abs_tol=0.0):
            return None
        return f"{where}: {a!r} != {b!r}"
    if type(a) is not type(b):
        return f"{where}: {type(a).__name__} {a!r} != {type(b).__name__} {b!r}"
    if isinstance(a, dict):
        if a.keys() != b.keys():
            return f"{where}: keys {sorted(a)} != {sorted(b)}"
        for k in a:
            d = difference(a[k], b[k], f"{where}.{k}")
            if d:
                return d
        return None
    if isinstance(a, list):
        if len(a) != len(b):
            return f"{where}: {len(a)} items != {len(b)}"
        for i, (x, y) in enumerate(zip(a, b)):
            d = difference(x, y, f"{where}[{i}]")
            if d:
                return d
        return None
    return None if a == b else f"{where}: {a!r} != {b!r}"


def first_refused_escape(data):
    """Line and column of the character after the first backslash in a
    string that Kcl does not take ("u" or "/"), or None. Columns count
    bytes, as the tokenizer does."""
    line, column, in_string, i = 1, 1, False, 0
    while i < len(data):
        c = data[i : i + 1]
        if c == b"\r":
            i += 1
            continue
        if in_string and c == b"\\":
            if data[i + 1 : i + 2] in (b"u", b"/"):
                return line, column + 1
            column += 2
            i += 2
            continue
        if c == b'"':
            in_string = not in_string
        if c == b"\n":
            line, column = line + 1, 1
        else:
            column += 4 if c == b"\t" else 1
        i += 1
    return None


def main():
    tool, folder = sys.argv[1], pathlib.Path(sys.argv[2])
    files = sorted(folder.glob("*.json"))
    if not files:
        print(f"no JSON files in {folder}")
        return 1
    failures = 0
    for path in files:
        data = path.read_bytes()
        expected = json.loads(data.decode("utf-8"))
        p = subprocess.run([tool, "literal", str(path)], capture_output=True, timeout=60)
        refused = first_refused_escape(data)
        if refused:
            want = f"{refused[0]}:{refused[1]} Invalid escape sequence\n".encode()
            if p.returncode != 1 or p.stderr != want:
                print(f"FAIL {path.name}: expected {want!r}, got status {p.returncode} {p.stderr!r}")
                failures += 1
            continue
        if p.returncode != 0:
            print(f"FAIL {path.name}: status {p.returncode}: {p.stderr!r}")
            failures += 1
            continue
        got = json.loads(p.stdout.decode("utf-8"))
        d = difference(without_null_entries(expected), got)
        if d:
            print(f"FAIL {path.name}: {d}")
            failures += 1
    print(f"{len(files)} JSON files, {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
