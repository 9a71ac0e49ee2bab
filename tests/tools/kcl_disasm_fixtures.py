#!/usr/bin/env python3
"""Runs every tests/data/kcl/disasm/*.kcl through `kcl disasm` and compares
the output with the .expected file beside it: the listing of the compiled
function, or "line:column message" of the compile error and a line feed.

A listing goes to standard output with exit status 0; an error goes to
standard error with exit status 1 and nothing on standard output. Each
fixture is given by file name, on standard input ("-") and, when it begins
with "function", as the text itself on the command line."""

import pathlib
import subprocess
import sys


def run(tool, args, stdin=None):
    p = subprocess.run([tool, "disasm", *args], input=stdin, capture_output=True, timeout=60)
    return p.returncode, p.stdout, p.stderr


def check(tool, source, expected):
    problems = []
    text = source.read_bytes()
    ways = [("file", [str(source)], None), ("stdin", ["-"], text)]
    # Only a definition can stand on the command line: any other argument
    # names a file.
    if text.lstrip().startswith(b"function"):
        ways.append(("text", [text.decode("utf-8")], None))
    for how, args, stdin in ways:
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
            problems.append(f"{how}: expected\n{expected.decode()}got\n{actual.decode()}")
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
    # Usage errors: no argument, two, an unreadable file.
    for args in ([], ["a", "b"], [str(folder / "does-not-exist.kcl")]):
        code, out, _ = run(tool, args)
        if code != 2 or out:
            print(f"FAIL kcl disasm {args}: status {code}, stdout {out!r}")
            failures += 1
    print(f"{len(sources)} fixtures, {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
