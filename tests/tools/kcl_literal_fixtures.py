#!/usr/bin/env python3
"""Runs every tests/data/kcl/literal/*.kcl through `kcl literal` and compares
the output with the .expected file beside it: the value's typed text, or
"line:column message" of the parse error, each followed by a line feed.

A value goes to standard output with exit status 0; an error goes to
standard error with exit status 1 and nothing on standard output. Each
fixture is read once by name and once from standard input ("-")."""

import pathlib
import subprocess
import sys


def run(tool, args, stdin=None):
    p = subprocess.run([tool, "literal", *args], input=stdin, capture_output=True, timeout=60)
    return p.returncode, p.stdout, p.stderr


def check(tool, source, expected):
    problems = []
    for how, args, stdin in (("file", [str(source)], None), ("stdin", ["-"], source.read_bytes())):
        code, out, err = run(tool, args, stdin)
        if code == 0:
            if err or not out:
                problems.append(f"{how}: status 0 with stderr {err!r} and stdout {out!r}")
            actual = out
        elif code == 1:
            if out or not err:
                problems.append(f"{how}: status 1 with stdout {out!r} and stderr {err!r}")
            actual = err
        else:
            problems.append(f"{how}: status {code}, stderr {err!r}")
            continue
        if actual != expected:
            problems.append(f"{how}: expected {expected[:200]!r}, got {actual[:200]!r}")
    return problems


def main():
    tool, folder = sys.argv[1], pathlib.Path(sys.argv[2])
    sources = sorted(folder.glob("*.kcl"))
    expectations = sorted(folder.glob("*.expected"))
    failures = 0
    if not sources:
        print(f"no fixtures in {folder}")
        return 1
    for orphan in sorted({e.stem for e in expectations} - {s.stem for s in sources}):
        print(f"FAIL {orphan}.expected has no .kcl")
        failures += 1
    for source in sources:
        expected_path = source.with_suffix(".expected")
        if not expected_path.exists():
            print(f"FAIL {source.name}: no .expected file")
            failures += 1
            continue
        problems = check(tool, source, expected_path.read_bytes())
        for p in problems:
            print(f"FAIL {source.name}: {p}")
        failures += bool(problems)
    # Usage errors: no file, two files, an unreadable file.
    for args in ([], ["a", "b"], [str(folder / "does-not-exist.kcl")]):
        code, out, _ = run(tool, args)
        if code != 2 or out:
            print(f"FAIL kcl literal {args}: status {code}, stdout {out!r}")
            failures += 1
    print(f"{len(sources)} fixtures, {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
