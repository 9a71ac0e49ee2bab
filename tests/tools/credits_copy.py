#!/usr/bin/env python3
"""Runs cmake/CopyCredits.cmake, the build step that fills the credits
folder, on lists of Debian packages: each component's file is its
package's copyright file, byte for byte; the common licences those files
refer to are copied; the index names every file with its package and
version; a folder left from an earlier build is replaced whole; and a
package whose copyright file is missing fails the step, naming it."""

import os
import re
import subprocess
import sys
import tempfile

FAILURES = []


def check(condition, text):
    if not condition:
        FAILURES.append(text)
    return condition


def run_step(cmake, script, folder, lines):
    listing = os.path.join(folder, "credits.list")
    with open(listing, "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in lines))
    out = os.path.join(folder, "credits")
    p = subprocess.run([cmake, f"-DLIST={listing}", f"-DOUTPUT={out}", "-DVERSION=4.5.6", "-P", script],
                       capture_output=True, text=True, timeout=60)
    return p, out


def read(path):
    with open(path, "rb") as f:
        return f.read()


def version_of(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True,
                          check=True).stdout


def test_copies(cmake, script, folder):
    # Lua's notice carries its licence in full; Qt's refers to common ones.
    components = [("Lua.txt", "liblua5.4-0", "Lua"), ("Qt-Base.txt", "libqt6core6", "Qt base")]
    out = os.path.join(folder, "credits")
    os.makedirs(out)
    with open(os.path.join(out, "Stale.txt"), "w") as f:
        f.write("from an earlier build")
    p, out = run_step(cmake, script, folder, ["|".join(c) for c in components])
    if not check(p.returncode == 0, f"copy: exit {p.returncode}: {p.stderr}"):
        return
    check(not os.path.exists(os.path.join(out, "Stale.txt")), "a file of an earlier build stayed")
    index = read(os.path.join(out, "README.txt")).decode()
    check("Oscillarium 4.5.6" in index, "the index does not name the version")
    referred = set()
    for name, package, what in components:
        source = f"/usr/share/doc/{package}/copyright"
        check(read(os.path.join(out, name)) == read(source), f"{name} is not {source}")
        check(re.search(rf"{re.escape(what)}\s+{re.escape(name)}\n\s+Debian package {package} "
                        rf"{re.escape(version_of(package))}\n", index), f"the index has no row for {name}")
        referred |= set(re.findall(r"/usr/share/common-licenses/([A-Za-z0-9.+-]*[A-Za-z0-9+-])",
                                   read(source).decode("utf-8", "replace")))
    check("LGPL-3" in referred, "the Qt notice refers to no LGPL-3: the fixture does not test the licences")
    for licence in referred:
        copy = os.path.join(out, "licenses", licence + ".txt")
        check(os.path.exists(copy) and read(copy) == read(f"/usr/share/common-licenses/{licence}"),
              f"the licence {licence} was not copied")
        check(f"licenses/{licence}.txt" in index, f"the index does not list {licence}")
    check(sorted(os.listdir(os.path.join(out, "licenses"))) == sorted(l + ".txt" for l in referred),
          "licences nobody refers to were copied")


def test_missing_package(cmake, script, folder):
    p, out = run_step(cmake, script, folder, ["Lua.txt|liblua5.4-0|Lua", "X.txt|no-such-package-here|Nothing"])
    check(p.returncode != 0, "a missing package did not fail the step")
    check("/usr/share/doc/no-such-package-here/copyright" in p.stderr, f"the failure does not name it: {p.stderr}")


def main():
    cmake, script = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        test_copies(cmake, script, folder)
    with tempfile.TemporaryDirectory() as folder:
        test_missing_package(cmake, script, folder)
    for failure in FAILURES:
        print("FAIL:", failure)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
