#!/usr/bin/env python3
"""Runs devcli against simulated Tessel3 units of both types, over loopback
TCP and over a socat pty, with the device test pack in the user's
configuration folder: the unit is identified, its parameters defined and
polled, values follow the simulator's, a unit that falls silent stays
connected and has its stored settings read again once it answers, and a
unit whose process is killed is lost at once.
Usage: devcli_tessel3.py DEVCLI DEVSIM PACKS"""

import json
import os
import subprocess
import sys
import tempfile
import threading
import time

from devcli_support import Checks, make_config_home



class Sim:
    """devsim as a child: its events collected, control lines sent."""

    def __init__(self, devsim, *arguments):
        self.process = subprocess.Popen([sys.executable, devsim, "tessel3", *arguments],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.ready = json.loads(self.process.stdout.readline())
        self.events = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            try:
                self.events.append((time.monotonic(), json.loads(line)))
            except ValueError:
                pass

    def control(self, **message):
        self.process.stdin.write(json.dumps(message) + "\n")
        self.process.stdin.flush()

    def requests(self, code, since=0.0):
        return [e for t, e in list(self.events)
                if t >= since and e.get("event") == "request" and e.get("code") == code]

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()


def devcli(devcli_path, config_home, address, *arguments):
    env = dict(os.environ, XDG_CONFIG_HOME=config_home)
    return subprocess.Popen([devcli_path, "--address", address, "--json", *arguments], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def finish(process):
    out, err = process.communicate(timeout=90)
    lines = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
    return process.returncode, lines, err


def first(lines, key):
    return next((line[key] for line in lines if key in line), None)


def values(lines):
    return [line["values"] for line in lines if "values" in line]


def main():
    devcli_path, devsim, packs = (os.path.abspath(a) for a in sys.argv[1:4])
    check = Checks()

    with tempfile.TemporaryDirectory() as root:
        home = make_config_home(root, "home", packs)

        # A "varden" unit over TCP: identified, described, polled; a value
        # changed in the simulator shows in a later update.
        sim = Sim(devsim, "--preset", "varden", "--tcp", "127.0.0.1:0")
        try:
            run = devcli(devcli_path, home, sim.ready["address"], "--params", "--poll", "--timeout", "4")
            # Once the first update is out (a slow start-up, as under the
            # sanitizers, must not take the change into it).
            deadline = time.monotonic() + 30
            while len(sim.requests("D*1")) < 2 and time.monotonic() < deadline:
                time.sleep(0.05)
            time.sleep(0.3)
            sim.control(cmd="set", key="power_on_cycles", value=18)
            sim.control(cmd="set", key="supply_p21v", value=22.5)
            code, lines, err = finish(run)
            check("varden", code == 0, "exit %d, %s" % (code, err[-400:]))
            record = first(lines, "record") or {}
            check("varden", record.get("name") == "Devtest Varden" and record.get("platform") == "tessel3",
                  record)
            check("varden", record.get("swRev") == "2.1" and record.get("serial") == "12345", record)
            names = {p["name"] for p in first(lines, "parameters") or []}
            check("varden", {"SecurityEnabled", "E1Config", "Temperature"} <= names, sorted(names)[:8])
            updates = values(lines)
            # The first update answers "?": every parameter at once.
            check("varden ?", updates and set(updates[0]) == names, sorted(names - set(updates[0] if updates else {})))
            check("varden", updates and updates[0].get("SerialBaud") == 9600, updates[:1])
            later = [u.get("SupplyP21V") for u in updates[1:] if "SupplyP21V" in u]
            check("varden follows", any("22.5" in str(v) for v in later), later)
        finally:
            sim.close()

        # A "Hollinb" unit over a socat pty, which falls silent for a while:
        # the polls fail quietly, the unit stays connected, and once it
        # answers again its stored settings are read again.
        with tempfile.TemporaryDirectory() as ptys:
            sim = Sim(devsim, "--preset", "hollin", "--pty", ptys)
            try:
                pty = os.path.realpath(os.path.join(ptys, "dev"))
                run = devcli(devcli_path, home, pty + ":57600,8N1", "--params", "--timeout", "10")
                deadline = time.monotonic() + 30
                while not sim.requests("D*4") and time.monotonic() < deadline:
                    time.sleep(0.1)
                time.sleep(1.0)
                sim.control(cmd="scenario", name="silent")
                time.sleep(4.0)
                back = time.monotonic()
                sim.control(cmd="scenario", name="silent", on=False)
                code, lines, err = finish(run)
                check("hollin", code == 0, "exit %d, %s" % (code, err[-400:]))
                record = first(lines, "record") or {}
                check("hollin", record.get("name") == "Devtest Hollin" and record.get("type") == "Hollinb", record)
                names = {p["name"] for p in first(lines, "parameters") or []}
                check("hollin", "MicrowaveError" in names and "OCXOOven" not in names, sorted(names)[:8])
                check("hollin", any("Temperature" in u for u in values(lines)), values(lines)[:1])
                check("hollin silent", {"disconnected": True} not in lines, [l for l in lines if "state" in l])
                check("hollin silent", sim.requests("D*5", since=back), "no settings read after the outage")
            finally:
                sim.close()

        # A unit whose process is killed: silence the family would sit out,
        # but the connection has ended, so the device is lost at once and
        # devcli ends long before its time-out.
        sim = Sim(devsim, "--preset", "varden", "--tcp", "127.0.0.1:0")
        try:
            started = time.monotonic()
            run = devcli(devcli_path, home, sim.ready["address"], "--timeout", "60")
            deadline = time.monotonic() + 30
            while not sim.requests("D*1") and time.monotonic() < deadline:
                time.sleep(0.05)
            sim.control(cmd="die")
            code, lines, err = finish(run)
            check("killed", code == 0, "exit %d, %s" % (code, err[-400:]))
            check("killed", {"stateError": "Lost device"} in lines, [l for l in lines if "state" in l])
            check("killed", "Disconnecting; Lost device" in err, err[-400:])
            check("killed", time.monotonic() - started < 45, "devcli ran out its time-out")
        finally:
            sim.close()

    return check.report()


if __name__ == "__main__":
    sys.exit(main())
