#!/usr/bin/env python3
"""Runs osc-lua --open on a telemetry database with a console line, many
times and a few at a time: every run prints the line's echo and its value
and exits with 0. The file's stored log, which replaces the session's log,
arrives after the file itself; a run that started the line before it, or
lost count of the log's rows, printed only part or nothing."""

import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

RUNS = 200
AT_ONCE = 4
LINE = "6 * 7"


def main():
    osc_lua, demo_sql = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as home:
        demo = os.path.join(home, "demo.otdb")
        with open(demo_sql) as sql:
            subprocess.run(["sqlite3", demo], stdin=sql, check=True)
        env = dict(os.environ, XDG_CONFIG_HOME=home, HOME=home)

        def run(i):
            # A copy each: an opened file becomes its session's journal.
            db = os.path.join(home, "run%d.otdb" % i)
            shutil.copyfile(demo, db)
            done = subprocess.run([osc_lua, "--open", db, "-e", LINE], capture_output=True, text=True, env=env,
                                  timeout=120)
            return done.returncode, done.stdout.splitlines(), done.stderr

        with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
            for i, (status, lines, errors) in enumerate(pool.map(run, range(RUNS))):
                if status != 0 or lines != [LINE, "42"]:
                    failures.append("run %d: exit %d, printed %r (%s)" % (i, status, lines, errors.strip()))
    for failure in failures[:10]:
        print(failure)
    if failures:
        print("%d of %d runs failed" % (len(failures), RUNS))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
