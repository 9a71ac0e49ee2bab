#!/usr/bin/env python3
"""Runs devcli against simulated "varden" units in factory and in customer
mode, over loopback TCP and over a socat pty, with the device test pack in
the user's configuration folder: a date is written, a guarded raw command
carries the factory code or the user's password on the wire and shows it in
no log, the microwave sweep runs (factory mode), and setSerial switches the
unit with the connection following. A write whose connection drops returns
the current value, and the device is lost.
Usage: devcli_tessel3_access.py DEVCLI DEVSIM PACKS"""

import os
import sys
import tempfile
import time

from devcli_tessel3 import Sim, devcli, finish, first, values
from devcli_support import Checks, make_config_home

FACTORY_CODE = "24680"  # the device test pack's, in Base64 there
PASSWORD = "01234"
UNIT_OPTIONS = ["--preset", "varden", "--set", "factory_code=" + FACTORY_CODE,
                "--set", "factory_commands=A04,A24,C09", "--set", "password_commands=C08",
                "--set", "password=" + PASSWORD, "--set", "serial_baud=38400"]


def pair(lines, kind, name):
    return next((line for line in lines if line.get(kind) == name), None)


def run_unit(devcli_path, devsim, home, transport, factory, check):
    name = "%s %s" % (transport, "factory" if factory else "customer")
    with tempfile.TemporaryDirectory() as ptys:
        where = ["--tcp", "127.0.0.1:0"] if transport == "tcp" else ["--pty", ptys]
        sim = Sim(devsim, *UNIT_OPTIONS, *where)
        try:
            address = sim.ready["address"]
            if transport == "pty":
                address = os.path.realpath(os.path.join(ptys, "dev")) + ":57600,8N1"
            requests = ["--log-comms", "--password-env", "T3_TEST_PASSWORD", "--poll",
                        "--set", 'Date="2024/3/7"', "--command", "C08 00000 1"]
            if factory:
                requests = ["--factory", *requests, "--meta", "sweepuwf=[1000,4]"]
            requests += ["--meta", 'setSerial=[9600,8,"none",1]', "--timeout", "3"]
            os.environ["T3_TEST_PASSWORD"] = PASSWORD
            code, lines, err = finish(devcli(devcli_path, home, address, *requests))
            check(name, code == 0, "exit %d, %s" % (code, err[-600:]))
            record = first(lines, "record") or {}
            check(name, record.get("authMode") == ("Factory" if factory else "Customer"), record)

            written = pair(lines, "set", "Date") or {}
            check(name + " date", written.get("result") == "2024/3/7", written)
            check(name + " date", any(r.get("data") == "03/07/24" for r in sim.requests("A06")), "no A06 03/07/24")

            guarded = pair(lines, "command", "C08 00000 1") or {}
            check(name + " guarded", "*****" in str(guarded.get("reply")), guarded)
            secret = FACTORY_CODE if factory else PASSWORD
            check(name + " guarded", any(r.get("unit") == secret for r in sim.requests("C08")),
                  [r.get("unit") for r in sim.requests("C08")])

            if factory:
                sweep = pair(lines, "meta", "sweepuwf") or {}
                check(name + " sweep", sweep.get("result") is True, sweep)
                said = [line["announcement"] for line in lines if "announcement" in line]
                check(name + " sweep", said[:1] == ["UF,Signal,Index,nPoints=5,WidthHz=1000,OffsetHz=-500"]
                      and said[-1:] == ["UF"] and len(said) == 7, said)

            serial = pair(lines, "meta", "setSerial") or {}
            check(name + " setSerial", serial.get("result") is True, serial)
            after = lines[lines.index(serial) + 1:] if serial in lines else []
            check(name + " setSerial", any(update.get("SerialBaud") == 9600 for update in values(lines)),
                  [update.get("SerialBaud") for update in values(lines) if "SerialBaud" in update])
            # The unit answers at its new settings: the poll timer publishes
            # only after it has read the telemetry.
            check(name + " setSerial", values(after), "no poll read the unit after setSerial")
            check(name + " setSerial", {"disconnected": True} not in lines, "disconnected")
            if transport == "pty":
                seen = [e for _, e in list(sim.events) if e.get("event") == "line"]
                check(name + " setSerial", seen and seen[-1].get("baud") == 9600 and seen[-1].get("match"),
                      seen[-1:])

            # Neither secret shows in anything the program printed or logged.
            printed = "\n".join(str(line) for line in lines) + err
            for hidden in (FACTORY_CODE, PASSWORD):
                check(name + " masked", hidden not in printed,
                      [text for text in printed.splitlines() if hidden in text][:3])
            check(name + " masked", "*****" in err, "no masked traffic line")
        finally:
            sim.close()


def run_dropped_write(devcli_path, devsim, home, check):
    """The date write's answer is cut off by a dropped connection, which
    loses the device."""
    sim = Sim(devsim, *UNIT_OPTIONS, "--tcp", "127.0.0.1:0")
    try:
        # The answer to the write comes late, and the line drops while it
        # goes out.
        sim.control(cmd="respond", code="A06",
                    pieces=[{"data": "\u0002\r\nA06 00000 03/07/24\r\nDate set\r\n\u0003", "after": 800}])
        run = devcli(devcli_path, home, sim.ready["address"], "--poll", "--set", 'Date="2024/3/7"',
                     "--timeout", "2")
        deadline = time.monotonic() + 30
        while not sim.requests("A06") and time.monotonic() < deadline:
            time.sleep(0.02)
        sim.control(cmd="scenario", name="drop-after:4")
        code, lines, err = finish(run)
        written = pair(lines, "set", "Date") or {}
        check("dropped write", any(e.get("event") == "dropped" for _, e in list(sim.events)), "nothing dropped")
        check("dropped write", written.get("result") == "2024/05/17", written)
        # A connection the unit ended is no silence: the device is lost.
        check("dropped write", {"stateError": "Lost device"} in lines, [l for l in lines if "state" in l])
        check("dropped write", code == 0, "exit %d, %s" % (code, err[-400:]))
    finally:
        sim.close()


def main():
    devcli_path, devsim, packs = (os.path.abspath(a) for a in sys.argv[1:4])
    check = Checks()

    with tempfile.TemporaryDirectory() as root:
        home = make_config_home(root, "home", packs)
        for transport in ("tcp", "pty"):
            for factory in (True, False):
                run_unit(devcli_path, devsim, home, transport, factory, check)
        run_dropped_write(devcli_path, devsim, home, check)

    return check.report()


if __name__ == "__main__":
    sys.exit(main())
