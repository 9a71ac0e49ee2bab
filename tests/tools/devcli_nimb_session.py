#!/usr/bin/env python3
"""Runs devcli against a simulated chip-scale clock with the device test
pack in the user's folder, over loopback TCP and over a socat pty pair: the
unit is found, logs in to factory mode, its values change from poll to
poll, a parameter is written through its template, the sweep runs and a
raw request is answered. A unit that is unplugged is lost at the port, and
once it is back a new connect finds it.
Usage: devcli_nimb_session.py DEVCLI DEVSIM PACKS"""

import json
import os
import subprocess
import sys
import tempfile

from devcli_families import first, run
from devcli_units import read_until, stop_sim
from devcli_support import Checks, make_config_home

LINE = "57600,8N1"
HINT = "1"
SWEEP_HEADER = "Signal,Index,OffsetHz=-50,WidthHz=100,nPoints=2778"


def start_sim(devsim, transport, folder, port=0):
    where = (["--tcp", "127.0.0.1:%d" % port] if transport == "tcp"
             else ["--pty", folder, "--line", LINE])
    sim = subprocess.Popen([sys.executable, devsim, "nimb", *where],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ready = json.loads(sim.stdout.readline())
    if ready.get("event") != "ready":
        raise RuntimeError("simulator did not start: %s" % ready)
    if transport == "tcp":
        return sim, ready["address"], ready["port"]
    return sim, os.path.realpath(ready["address"]) + ":" + LINE, 0


def session(devcli, config_home, address, check, name):
    code, lines, err = run(devcli, config_home, address, "--hint", HINT, "--factory", "--params",
                           "--poll", "--poll", "--set", "Alpha=2.5", "--meta", "sweepuwf=[100,4]",
                           "--command", "M?")
    check(name, code == 0 and {"connected": True} in lines, "exit %d, %s" % (code, err[-300:]))
    record = first(lines, "record") or {}
    check(name + " login", record.get("authMode") == "Factory", record)
    check(name + " identity", record.get("name") == "Devtest Nimb 5123" and record.get("hwRev") == "Rev N2",
          record)
    names = [p.get("name") for p in first(lines, "parameters") or []]
    check(name + " parameters", "Alpha" in names and "TimeOfDay" in names, names)
    clocks = [l["values"]["TimeOfDay"] for l in lines if "TimeOfDay" in l.get("values", {})]
    check(name + " values change", len(set(map(json.dumps, clocks))) >= 2, clocks)
    written = next((l["result"] for l in lines if l.get("set") == "Alpha"), None)
    check(name + " template write", written == 2.5, written)
    swept = next((l["result"] for l in lines if l.get("meta") == "sweepuwf"), None)
    check(name + " sweep", swept == SWEEP_HEADER, swept)
    reply = next((l["reply"] for l in lines if l.get("command") == "M?"), None)
    check(name + " raw request", isinstance(reply, str) and reply.startswith("0x"), reply)


def lost_and_back(devcli, devsim, config_home, transport, root, check):
    name = "%s unplugged" % transport
    folder = os.path.join(root, "%s-lost" % transport)
    os.makedirs(folder)
    sim, address, port = start_sim(devsim, transport, folder)
    env = dict(os.environ, XDG_CONFIG_HOME=config_home)
    cli = subprocess.Popen([devcli, "--address", address, "--json", "--hint", HINT, "--timeout", "40"],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        ok, seen = read_until(cli, {"connected": True}, 20)
        check(name + " connect", ok, seen)
        if ok:
            # The unit goes away with the cable: no answer to wait for.
            sim.stdin.write(json.dumps({"cmd": "unplug"}) + "\n")
            sim.stdin.flush()
            ok, seen = read_until(cli, {"stateError": "Lost device"}, 30)
            check(name + " lost", ok, seen[-5:])
    finally:
        cli.kill()
        cli.wait()
        stop_sim(sim)
    folder = os.path.join(root, "%s-back" % transport)
    os.makedirs(folder)
    sim, address, _ = start_sim(devsim, transport, folder, port)
    try:
        code, lines, err = run(devcli, config_home, address, "--hint", HINT)
        check(name + " back", code == 0 and {"connected": True} in lines, "exit %d, %s" % (code, err[-300:]))
    finally:
        stop_sim(sim)


def main():
    devcli, devsim, packs = sys.argv[1:4]
    check = Checks()

    with tempfile.TemporaryDirectory() as root:
        config_home = make_config_home(root, "config", packs)
        for transport in ("tcp", "pty"):
            folder = os.path.join(root, transport)
            os.makedirs(folder)
            sim, address, _ = start_sim(devsim, transport, folder)
            try:
                session(devcli, config_home, address, check, transport)
            finally:
                stop_sim(sim)
            lost_and_back(devcli, devsim, config_home, transport, root, check)

    return check.report()


if __name__ == "__main__":
    sys.exit(main())
