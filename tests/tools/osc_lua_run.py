#!/usr/bin/env python3
"""Runs osc-lua on a table of command lines and checks its exit status and
the log lines it prints: console expressions and statements, a line that
does not load (its message against the reference interpreter's), a script
file and a console line with arguments, a script named by a path relative
to the current folder (from that folder and from another) and scripts that
cannot be read, a task that outlives --timeout, command lines that do not
read, numbers under a German locale, and what the tool finds in the user's
configuration folder as the program does: the device database of its db/
folder and the modules of a pack installed in its packs/ folder."""

import os
import shutil
import subprocess
import sys
import tempfile

# The user's configuration folder below XDG_CONFIG_HOME.
CONFIG = os.path.join("Quellstar Technology", "Oscillarium")


def main():
    osc_lua, lua, config = sys.argv[1], sys.argv[2], sys.argv[3]
    reference = subprocess.run(
        [lua, "-e", 'print(select(2, load("return 1+", "return 1+")))'],
        capture_output=True, text=True, check=True).stdout.strip()
    failures = []
    with tempfile.TemporaryDirectory() as home:
        # As the tool sees its current folder: links resolved.
        home = os.path.realpath(home)
        # db/osclua.tdb and packs/osclua (a module and a database segment).
        shutil.copytree(config, os.path.join(home, CONFIG))
        env = dict(os.environ, XDG_CONFIG_HOME=home, HOME=home)
        script = os.path.join(home, "args.lua")
        with open(script, "w") as f:
            f.write("return select('#', ...) .. ':' .. table.concat({...}, ',')\n")
        work = os.path.join(home, "work")
        os.mkdir(work)
        fifo = os.path.join(home, "fifo.lua")
        os.mkfifo(fifo)
        cases = [
            (["-e", "1+1"], 0, ["1+1", "2"]),
            (["-e", "x=1;"], 0, ["x=1;"]),
            (["--attrs", "-e", "1+"], 1,
             ["0x10000006\t1+", "0x10000014\t" + reference]),
            (["--attrs", "-e", "'a', 2"], 0, ["0x10000006\t'a', 2", "0x10000004\t'a',2"]),
            ([script, "a", "b"], 0, ["'2:a,b'"]),
            (["-e", "select('#', ...) .. ':' .. table.concat({...}, ',')", "a", "b c"], 0,
             ["select('#', ...) .. ':' .. table.concat({...}, ',')", "'2:a,b c'"]),
            (["-e", "select('#', ...)"], 0, ["select('#', ...)", "0"]),
            (["-e", "tdb.query('osclua.rate', {dev = 'oscluatype'})"], 0,
             ["tdb.query('osclua.rate', {dev = 'oscluatype'})", "5"]),
            (["-e", "require('osclua/greet').hello(...)", "you"], 0,
             ["require('osclua/greet').hello(...)", "'hello you from pack osclua'"]),
            (["--timeout", "1", "-e", "sleep(60000)"], 1, None),
            # A relative path is taken from the current folder, as a shell gives it.
            (["args.lua", "a"], 0, ["'1:a'"], {"cwd": home}),
            (["./args.lua", "a"], 0, ["'1:a'"], {"cwd": home}),
            (["../args.lua", "a"], 0, ["'1:a'"], {"cwd": work}),
            ([os.path.join(home, "missing.lua")], 1, [],
             {"stderr": "osc-lua: cannot read %s: no such file" % os.path.join(home, "missing.lua")}),
            (["missing.lua"], 1, [], {"cwd": work,
                                      "stderr": "osc-lua: cannot read %s: no such file"
                                                % os.path.join(work, "missing.lua")}),
            (["work"], 1, [], {"cwd": home, "stderr": "osc-lua: cannot read %s: not a regular file" % work}),
            # Never opened: a FIFO would hold the tool until a writer came.
            (["fifo.lua"], 1, [], {"cwd": home, "stderr": "osc-lua: cannot read %s: not a regular file" % fifo}),
            ([], 2, []),
            (["--attrs"], 2, []),
            (["--open", "f.otdb", "--port", "COM1", "-e", "1"], 2, []),
            (["--timeout", "x", "-e", "1"], 2, []),
            # Numbers print as on Windows, whatever the desktop's locale.
            (["-e", "print(1.5, tonumber('2.5'), string.format('%g', 0.25))"], 0,
             ["print(1.5, tonumber('2.5'), string.format('%g', 0.25))", "1.5", "2.5", "0.25"],
             {"env": {"LC_ALL": "de_DE.UTF-8"}}),
        ]
        for args, status, lines, *extra in cases:
            options = extra[0] if extra else {}
            run_env = dict(env, **options.get("env", {}))
            run = subprocess.run([osc_lua] + args, capture_output=True, text=True, env=run_env, timeout=60,
                                 cwd=options.get("cwd"))
            out = run.stdout.splitlines()
            if run.returncode != status:
                failures.append("%s: exit %d, expected %d (%s)" % (args, run.returncode, status, run.stderr))
            if "stderr" in options and run.stderr.splitlines() != [options["stderr"]]:
                failures.append("%s: said %r, expected %r" % (args, run.stderr, options["stderr"]))
            if lines is not None and out != lines:
                failures.append("%s: printed %r, expected %r" % (args, out, lines))
            if lines is None and not any("aborted" in line for line in out):
                failures.append("%s: no abort line in %r" % (args, out))
        # Every name of the default segment: the configuration folder's among
        # whatever the program's own db/ holds.
        keys = subprocess.run([osc_lua, "-e", "table.concat(tdb.keys('*'), ' ')"], capture_output=True, text=True,
                              env=env, timeout=60)
        listed = keys.stdout.splitlines()[-1].strip("'").split(" ") if keys.stdout else []
        if keys.returncode != 0 or not {"osclua.greeting", "osclua.rate"} <= set(listed):
            failures.append("tdb.keys('*'): exit %d, %r" % (keys.returncode, keys.stdout))
        error = subprocess.run([osc_lua, "-e", "error('boom')"], capture_output=True, text=True, env=env, timeout=60)
        if error.returncode != 1 or "boom" not in error.stdout:
            failures.append("error('boom'): exit %d, %r" % (error.returncode, error.stdout))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
