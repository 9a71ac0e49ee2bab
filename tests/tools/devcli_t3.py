#!/usr/bin/env python3
"""Runs devcli against a simulated T3 unit, over TCP and over a socat pty,
as the program would start: the device test pack in the user's
configuration folder holds the unit's invented shared secrets.
Usage: devcli_t3.py DEVCLI DEVSIM PACKS"""

import json
import os
import subprocess
import sys
import tempfile
import time

from devcli_support import Checks, make_config_home

SECRET = "invented-factory-secret"
UNIT = ["--secret", "2=" + SECRET, "--set", "param.30=Rail,1250,7168"]


class Sim:
    def __init__(self, devsim, transport, folder, *options):
        where = ["--tcp", "127.0.0.1:0"] if transport == "tcp" else ["--pty", folder]
        self.process = subprocess.Popen([sys.executable, devsim, "t3", *where, *UNIT, *options],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = json.loads(self.process.stdout.readline())
        self.address = ready["address"] if transport == "tcp" else os.path.realpath(ready["address"])
        self.events = []

    def control(self, **message):
        self.process.stdin.write(json.dumps(message) + "\n")
        self.process.stdin.flush()
        while True:
            event = json.loads(self.process.stdout.readline())
            self.events.append(event)
            if event.get("event") in ("ok", "error") and event.get("cmd", message["cmd"]) == message["cmd"]:
                return event

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Cli:
    """One devcli run; lines are read as they come."""

    def __init__(self, devcli, config_home, address, *arguments):
        env = dict(os.environ, XDG_CONFIG_HOME=config_home)
        self.process = subprocess.Popen([devcli, "--address", address, "--json", *arguments], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = []

    def wait_for(self, key):
        for text in self.process.stdout:
            if text.startswith("{"):
                self.lines.append(json.loads(text))
                if key in self.lines[-1]:
                    return True
        return False

    def finish(self):
        out, err = self.process.communicate(timeout=90)
        self.lines += [json.loads(text) for text in out.splitlines() if text.startswith("{")]
        return self.process.returncode, err

    def first(self, key):
        return next((line[key] for line in self.lines if key in line), None)


def main():
    devcli, devsim, packs = sys.argv[1:4]
    check = Checks()

    with tempfile.TemporaryDirectory() as root:
        home = make_config_home(root, "home", packs)
        with tempfile.NamedTemporaryFile(suffix=".bin", dir=root, delete=False) as image:
            image.write(bytes(range(256)) * 3 + b"?platform=P1,target=main")

        # Detection, a factory login, values, a write, a raw command, an
        # upload and an announcement, over TCP (hint 47) and a pty (hint 4).
        for transport, hint in (("tcp", "47"), ("pty", "4")):
            name = transport
            sim = Sim(devsim, transport, os.path.join(root, "pty-" + transport), "--set", "upload=wait")
            try:
                cli = Cli(devcli, home, sim.address, "--hint", hint, "--factory", "--poll", "--set", "Rail=1500",
                          "--command", "get,30", "--meta", "uploadFirmware=[%s]" % json.dumps(image.name),
                          )
                code, err = cli.finish()
                check(name, code == 0, "exit %d, %s" % (code, err[-400:]))
                record = cli.first("record") or {}
                check(name, record.get("type") == "t3" and record.get("authMode") == "Factory", record)
                values = cli.first("values") or {}
                check(name, values.get("Rail") == {"units": "mV", "value": 1250}, values)
                check(name, {"set": "Rail", "result": {"units": "mV", "value": 1500}} in cli.lines,
                      [l for l in cli.lines if "set" in l])
                check(name, {"command": "get,30", "reply": "1500"} in cli.lines,
                      [l for l in cli.lines if "command" in l])
                check(name, {"meta": "uploadFirmware", "result": True} in cli.lines,
                      [l for l in cli.lines if "meta" in l])
                # The port closes after an upload; announcements on a new connection.
                cli = Cli(devcli, home, sim.address, "--hint", hint, "--timeout", "3")
                check(name, cli.wait_for("connected"), cli.lines)
                sim.control(cmd="announce", text="ALARM 3", where="now")
                code, err = cli.finish()
                check(name, {"announcement": "ALARM 3"} in cli.lines, cli.lines[-4:])
            finally:
                sim.stop()

        # Faults while connected: the reason is logged, devcli ends without
        # crashing, and a new connect succeeds.
        faults = [
            ("silent", [("scenario", {"name": "silent"})], "Disconnecting; Lost device"),
            ("reset", [("scenario", {"name": "silent"}), ("wait", 2.5), ("reset", {}),
                       ("scenario", {"name": "silent", "on": False})], "Disconnecting; Detected device reset"),
        ]
        for name, steps, text in faults:
            sim = Sim(devsim, "tcp", root)
            try:
                cli = Cli(devcli, home, sim.address, "--factory", "--timeout", "30")
                check(name, cli.wait_for("connected"), cli.lines)
                for step, fields in steps:
                    if step == "wait":
                        time.sleep(fields)
                    else:
                        sim.control(cmd=step, **fields)
                code, err = cli.finish()
                check(name, code == 0 and {"disconnected": True} in cli.lines, "exit %d %s" % (code, cli.lines[-2:]))
                check(name, text in err, err[-400:])
                sim.control(cmd="scenario", name="none")
                again = Cli(devcli, home, sim.address, "--factory")
                code, err = again.finish()
                check(name + " again", code == 0 and {"connected": True} in again.lines, err[-400:])
            finally:
                sim.stop()

        # A unit that refuses every login is used at customer level.
        sim = Sim(devsim, "tcp", root, "--scenario", "refuse-login")
        try:
            cli = Cli(devcli, home, sim.address, "--factory")
            code, err = cli.finish()
            check("refuse-login", code == 0 and (cli.first("record") or {}).get("authMode") == "Customer",
                  cli.first("record"))
            check("refuse-login", "T3Interface: Missing shared secret for t3[clock]" in err, err[-400:])
            check("refuse-login", SECRET not in err, "secret in the log")
        finally:
            sim.stop()

        # With traffic logging on, neither challenge nor digest reaches the log.
        sim = Sim(devsim, "tcp", root)
        try:
            cli = Cli(devcli, home, sim.address, "--factory", "--log-comms", "--command", "serial?")
            code, err = cli.finish()
            sim.control(cmd="sync")
            challenge = next((e["value"] for e in sim.events if e.get("event") == "challenge"), None)
            check("log-comms", code == 0 and challenge, "exit %d, challenge %s" % (code, challenge))
            if challenge:
                digest = subprocess.run(["openssl", "md5"], input=(challenge + SECRET).encode(),
                                        capture_output=True, check=True).stdout.decode().split()[-1]
                check("log-comms", digest not in err and challenge not in err, "login material in the log")
                check("log-comms", "serial?" in err, "traffic was not logged: " + err[-300:])
        finally:
            sim.stop()

    return check.report()


if __name__ == "__main__":
    sys.exit(main())
