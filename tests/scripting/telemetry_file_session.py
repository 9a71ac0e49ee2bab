#!/usr/bin/env python3
"""Runs osc-lua --open on the demo telemetry database with
tests/scripting/lua/telemetry.lua and checks what the script prints against
the database as the sqlite3 program reads it: the start time, the series
names in id order and every series' points in row order."""

import os
import subprocess
import sys
import tempfile


def sqlite(db, sql):
    out = subprocess.run(["sqlite3", db, sql], capture_output=True, text=True, check=True).stdout
    return [line.split("|") for line in out.splitlines()]


def main():
    osc_lua, demo_sql, script = sys.argv[1], sys.argv[2], sys.argv[3]
    failures = []
    with tempfile.TemporaryDirectory() as home:
        db = os.path.join(home, "demo.otdb")
        with open(demo_sql) as sql:
            subprocess.run(["sqlite3", db], stdin=sql, check=True)
        env = dict(os.environ, XDG_CONFIG_HOME=home, HOME=home)
        run = subprocess.run([osc_lua, "--open", db, script], capture_output=True, text=True, env=env,
                             timeout=60)
        if run.returncode != 0:
            failures.append("exit %d: %s%s" % (run.returncode, run.stdout, run.stderr))
        lines = run.stdout.splitlines()

        start_ms = int(sqlite(db, "SELECT value FROM Properties WHERE name = 'startTime'")[0][0])
        # The series a telemetry takes from the file: those with points that
        # are not marked as something other than a time series.
        series = sqlite(db, "SELECT s.seriesId, s.name FROM Series s "
                            "WHERE EXISTS (SELECT 1 FROM SeriesData d WHERE d.seriesId = s.seriesId) "
                            "AND COALESCE((SELECT CAST(value AS TEXT) FROM SeriesProperties p "
                            "WHERE p.seriesId = s.seriesId AND p.name = 'timeSeries'), '1') = '1' "
                            "ORDER BY s.seriesId")
        expected = ["length float", "start integer %d" % (start_ms // 1000),
                    "series " + ",".join(name for _, name in series)]
        for line in expected:
            if line not in lines:
                failures.append("missing line %r in %r" % (line, lines))

        points = {}
        # "points <id> <name> <x|y> <x|y> ...": the demo's names hold no space.
        for line in lines:
            if line.startswith("points "):
                fields = line.split(" ")
                points[int(fields[1])] = [tuple(float(v) for v in row.split("|")) for row in fields[3:] if row]
        for series_id, name in series:
            rows = sqlite(db, "SELECT x, y FROM SeriesData WHERE seriesId = %s ORDER BY seriesDataId" % series_id)
            want = [(float(x), float(y)) for x, y in rows]
            got = points.get(int(series_id))
            if got != want:
                failures.append("series %s %s: printed %r, database %r" % (series_id, name, got, want))
        if sorted(points) != sorted(int(i) for i, _ in series):
            failures.append("printed the series %r, expected %r" % (sorted(points), series))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
