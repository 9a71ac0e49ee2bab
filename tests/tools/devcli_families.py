#!/usr/bin/env python3
"""Runs devcli against simulated units of the families the program drives,
as the program would start: the user's configuration folder (found through
XDG_CONFIG_HOME) holds the packs whose device databases name the parameters.
Usage: devcli_families.py DEVCLI DEVSIM PACKS"""

import json
import os
import subprocess
import sys
import tempfile

from devcli_support import Checks, make_config_home



def start_sim(devsim, family):
    sim = subprocess.Popen([sys.executable, devsim, family, "--tcp", "127.0.0.1:0"],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ready = json.loads(sim.stdout.readline())
    return sim, ready["address"]


def start_pty_sim(devsim, family, folder, *options):
    sim = subprocess.Popen([sys.executable, devsim, family, "--pty", folder, *options],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ready = json.loads(sim.stdout.readline())
    return sim, ready["path"]


def run(devcli, config_home, address, *arguments):
    env = dict(os.environ, XDG_CONFIG_HOME=config_home)
    done = subprocess.run([devcli, "--address", address, "--json", *arguments], env=env,
                          capture_output=True, text=True, timeout=300)
    lines = [json.loads(line) for line in done.stdout.splitlines() if line.startswith("{")]
    return done.returncode, lines, done.stderr


def first(lines, key):
    return next((line[key] for line in lines if key in line), None)


def main():
    devcli, devsim, packs = sys.argv[1:4]
    check = Checks()

    with tempfile.TemporaryDirectory() as root:
        with_pack = make_config_home(root, "with-pack", packs)
        without_pack = os.path.join(root, "without-pack")
        os.makedirs(without_pack)

        sims = []
        try:
            sim, tarn = start_sim(devsim, "tarn")
            sims.append(sim)
            sim, tessel3 = start_sim(devsim, "tessel3")
            sims.append(sim)

            # A Tarn detected with its own hint; the pack in the user's
            # folder names its parameters, so writes and polls find them.
            code, lines, err = run(devcli, with_pack, tarn, "--hint", "8", "--params", "--poll",
                                   "--set", "DisplayEnabled=false", "--command", "*IDN?")
            check("tarn", code == 0, "exit %d, %s" % (code, err[-400:]))
            check("tarn", (first(lines, "record") or {}).get("type") == "Tarn", first(lines, "record"))
            units = {p["name"]: p["units"] for p in first(lines, "parameters") or []}
            check("tarn", units.get("BeamCurrent") == "nA", sorted(units)[:5])
            check("tarn", first(lines, "values") and "BeamCurrent" in first(lines, "values"), first(lines, "values"))
            check("tarn", {"set": "DisplayEnabled", "result": False} in lines, [l for l in lines if "set" in l])
            reply = next((l["reply"] for l in lines if l.get("command") == "*IDN?"), "")
            check("tarn", isinstance(reply, str) and reply.startswith("QUELLSTAR"), reply)
            check("tarn", "wrote '" not in err, "connection traffic logged without --log-comms")

            # --log-comms: the connection's own traffic on standard error.
            code, lines, err = run(devcli, with_pack, tarn, "--hint", "8", "--log-comms", "--command", "*IDN?")
            check("tarn log-comms", code == 0, "exit %d, %s" % (code, err[-400:]))
            check("tarn log-comms", "wrote '*IDN?<CR><LF>'" in err, err[-600:])

            # The same unit with an empty configuration folder: no pack, so
            # no parameter is known and the write is an error value.
            code, lines, err = run(devcli, without_pack, tarn, "--hint", "8", "--params",
                                   "--set", "DisplayEnabled=false")
            check("tarn without pack", code == 3, "exit %d" % code)
            names = [p["name"] for p in first(lines, "parameters") or []]
            check("tarn without pack", "BeamCurrent" not in names, names[:5])

            # A Tessel3 found by the full detection; a raw command through it.
            code, lines, err = run(devcli, with_pack, tessel3, "--hint", "47", "--command", "A15 12345 0")
            check("tessel3", code == 0, "exit %d, %s" % (code, err[-400:]))
            check("tessel3", {"connected": True} in lines, lines[:6])
            # Identified as its type, with the name the pack gives it.
            record = first(lines, "record") or {}
            check("tessel3", record.get("name") == "Devtest Varden" and record.get("type") == "varden", record)
            check("tessel3", {"command": "A15 12345 0", "reply": "\r\nA15 12345 0\r\nOK\r\n"} in lines,
                  [l for l in lines if "command" in l])

            # A serial line reached through a link outside /dev (the pty the
            # simulator serves, linked into a folder of the test's): found
            # by the full detection, as on its /dev path.
            sim, link = start_pty_sim(devsim, "nimb", os.path.join(root, "rig"), "--preset", "v1")
            sims.append(sim)
            check("pty link", not link.startswith("/dev/"), link)
            code, lines, err = run(devcli, with_pack, link, "--hint", "47")
            check("pty link", code == 0, "exit %d, %s" % (code, err[-400:]))
            check("pty link", {"connected": True} in lines, lines[:6])

            # A path that is there but no serial line says so; it is never
            # looked up as a host name.
            notes = os.path.join(root, "notes.txt")
            with open(notes, "w") as f:
                f.write("not a line")
            code, lines, err = run(devcli, with_pack, notes, "--hint", "47")
            check("regular file", code != 0, "exit %d" % code)
            check("regular file", {"stateError": "Not a serial port"} in lines, lines[:6])
        finally:
            for sim in sims:
                sim.stdin.close()
                try:
                    sim.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    sim.kill()

    return check.report()


if __name__ == "__main__":
    sys.exit(main())
