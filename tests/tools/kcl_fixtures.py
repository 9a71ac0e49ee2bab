#!/usr/bin/env python3
"""Runs every *.kcl of a fixture folder through a `kcl` subcommand and
compares the output with the .expected file beside it.

    kcl_fixtures.py TOOL SUBCOMMAND FOLDER

`literal` prints the value's typed text, `disasm` the listing of the compiled
function; on failure both print "line:column message". Output ends with a
line feed. A result goes to standard output with exit status 0; an error goes
to standard error with exit status 1 and nothing on standard output. Each
fixture is given by file name and on standard input ("-"); for `disasm` a
fixture that begins with "function" is also given as the text itself on the
command line (any other argument names a file)."""

import pathlib
import subprocess
import sys


def run(tool, command, args, stdin=None):
    p = subprocess.run([tool, command, *args], input=stdin, capture_output=True, timeout=60)
    return p.returncode, p.stdout, p.stderr


def check(tool, command, source, expected):
    text = source.read_bytes()
    ways = [("file", [str(source)], None), ("stdin", ["-"], text)]
    if command == "disasm" and text.lstrip().startswith(b"function"):
        ways.append(("text", [text.decode("utf-8")], None))
    problems = []
    for how, args, stdin in ways:
        code, out, err = run(tool, command, args, stdin)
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
            problems.append(f"{how}: expected\n{expected.decode(errors='replace')}got\n"
                            f"{actual.decode(errors='replace')}")
    return problems


def main():
    tool, command, folder = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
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
        problems = check(tool, command, source, expected_path.read_bytes())
        for p in problems:
            print(f"FAIL {source.name}: {p}")
        failures += bool(problems)
    # Usage errors: no argument, two, an unreadable file.
    for args in ([], ["a", "b"], [str(folder / "does-not-exist.kcl")]):
        code, out, _ = run(tool, command, args)
        if code != 2 or out:
            print(f"FAIL kcl {command} {args}: status {code}, stdout {out!r}")
            failures += 1
    print(f"{len(sources)} fixtures, {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
