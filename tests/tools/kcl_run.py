#!/usr/bin/env python3
"""Runs `kcl run TEXT ARGS...` on a table of cases and compares standard
output, standard error and the exit status: the display text of the result
with status 0 (run-time failures are error values and print as results),
"line:column message" of a text or argument that does not read with status
1, the usage with status 2."""

import subprocess
import sys

ADD = "function (a, b := 2) return a + b; end function"

# (arguments, exit status, standard output, standard error)
CASES = [
    ([ADD, "1"], 0, "3\n", ""),
    ([ADD, "1", "5"], 0, "6\n", ""),
    ([ADD, "1.5", "-1"], 0, "0.5\n", ""),
    ([ADD, '"a"', '"b"'], 0, "65\n", ""),  # error 65, a type mismatch, is a result
    ([ADD], 0, "[error 2: Insufficient arguments]\n", ""),
    ([ADD, "1", "2", "3"], 0, "[error 43: Too many arguments]\n", ""),
    (["function () end function"], 0, "null\n", ""),
    (["function (l) l[2] := \"x\"; return l; end function", "[1, 2]"], 0, '[1,"x"]\n', ""),
    (["function (s) return s & \"!\"; end function", '"hi"'], 0, "hi!\n", ""),
    # The store is fresh and its handlers run.
    (["function () app.x'OnWrite := function (k, v) return v * 10; end function; app.x := 4; "
      "return app.x; end function"], 0, "40\n", ""),
    (["function (n) return self(n + 1); end function", "0"], 0, "[error 41: Stack overflow]\n", ""),
    (["function (a) return a +; end function"], 1, "", "1:24 Expected operand\n"),
    ([ADD, "x"], 1, "", "argument 1: 0:0 Expected literal value\n"),
    ([], 2, "", "usage: kcl run TEXT [ARGS...]\n"),
]


def main():
    tool = sys.argv[1]
    failures = 0
    for args, status, out, err in CASES:
        p = subprocess.run([tool, "run", *args], capture_output=True, timeout=60, text=True)
        got = (p.returncode, p.stdout, p.stderr)
        if got != (status, out, err):
            print(f"FAIL {args!r}: expected {(status, out, err)!r}, got {got!r}")
            failures += 1
    print(f"{len(CASES) - failures} of {len(CASES)} cases pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
