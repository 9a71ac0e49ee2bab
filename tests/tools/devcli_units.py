#!/usr/bin/env python3
"""devcli against simulated Tarn and Tessel3 units in the ways a user meets
them: found over TCP with the family's own hint or the full detection, found
over a pty by scanning the serial settings, driven with polls, writes, raw
commands and meta commands, with faulty units, and losing a unit that falls
silent. A Linux pty keeps only the baud and the stop bits, so a pty case
shows that the scan reaches the unit's baud, never its parity or data bits.
Usage: devcli_units.py DEVCLI DEVSIM PACKS"""

import json
import os
import subprocess
import sys
import tempfile
import time

from devcli_families import first, run
from devcli_support import make_config_home

TARN, TESSEL3, ANY = 8, 32, 47
# How long a wait for something that must come may take: reached only when
# it never comes, and a sanitized devcli on a busy machine is slow.
PATIENCE_S = 120


def start_sim(devsim, family, options, pty_dir=None):
    where = ["--pty", pty_dir] if pty_dir else ["--tcp", "127.0.0.1:0"]
    sim = subprocess.Popen([sys.executable, devsim, family, *where, *options],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ready = json.loads(sim.stdout.readline())
    # A pty is a serial address by its /dev path, not by the link to it.
    return sim, os.path.realpath(ready["address"]) if pty_dir else ready["address"]


def control(sim, **command):
    sim.stdin.write(json.dumps(command) + "\n")
    sim.stdin.flush()
    while True:
        event = json.loads(sim.stdout.readline())
        if event.get("event") in ("ok", "error"):
            return event


def stop_sim(sim):
    try:
        sim.stdin.close()
        sim.wait(timeout=5)
    except (subprocess.TimeoutExpired, BrokenPipeError):
        sim.kill()


def replies(lines):
    return {l["command"]: l["reply"] for l in lines if "command" in l}


def metas(lines):
    return {l["meta"]: l["result"] for l in lines if "meta" in l}


def record(lines):
    return first(lines, "record") or {}


def values(lines):
    merged = {}
    for line in lines:
        merged.update(line.get("values", {}))
    return merged


def error_code(result):
    return result.get("error") if isinstance(result, dict) else None


# name, family, simulator options, over a pty, devcli arguments, expected
# exit code, checks: (what, test of the output lines).
CASES = [
    ("tarn by its hint over tcp", "tarn", [], False,
     ["--hint", str(TARN), "--poll", "--set", "DisplayEnabled=false", "--command", "PTIM:LEAP:MJD?",
      "--meta", "setLeap=[60500,61]", "--meta", "setLeap=[100000,61]"], 3,
     [("found as Tarn", lambda l: record(l).get("type") == "Tarn"),
      ("polled", lambda l: "BeamCurrent" in values(l) and "MJD" in values(l)),
      ("written", lambda l: {"set": "DisplayEnabled", "result": False} in l),
      ("leap scheduled", lambda l: metas(l).get("setLeap") is not None),
      ("leap published", lambda l: values(l).get("LeapMJD") == 60500 and values(l).get("LeapEnabled") is True),
      ("bad leap date refused", lambda l: [m["result"] for m in l if m.get("meta") == "setLeap"][-1]
       == {"error": 44, "text": "Invalid date"})]),
    ("tarn found by a scan of a pty at 9600,7O2", "tarn", ["--line", "9600,7O2"], True,
     ["--hint", str(ANY), "--command", "*IDN?"], 0,
     [("found as Tarn", lambda l: record(l).get("type") == "Tarn"),
      ("answers", lambda l: str(replies(l).get("*IDN?", "")).startswith("QUELLSTAR"))]),
    ("tarn without echo is no unit", "tarn", ["--preset", "quiet"], False, ["--hint", str(TARN)], 1,
     [("not detected", lambda l: {"stateError": "No device detected"} in l)]),
    ("tessel3 by its hint over tcp", "tessel3", [], False, ["--hint", str(TESSEL3), "--command", "A15 12345 0"], 0,
     [("connected", lambda l: {"connected": True} in l),
      ("raw reply", lambda l: replies(l).get("A15 12345 0") == "\r\nA15 12345 0\r\nOK\r\n")]),
    ("tessel3 found by a scan of a pty at 38400,8N1", "tessel3", ["--line", "38400,8N1"], True,
     ["--hint", str(ANY), "--command", "A15 12345 0"], 0,
     [("connected", lambda l: {"connected": True} in l),
      ("raw reply", lambda l: replies(l).get("A15 12345 0") == "\r\nA15 12345 0\r\nOK\r\n")]),
]


def run_case(devcli, devsim, config_home, case, scratch):
    name, family, options, on_pty, arguments, code_wanted, checks = case
    sim, address = start_sim(devsim, family, options, scratch if on_pty else None)
    try:
        code, lines, err = run(devcli, config_home, address, *arguments)
    finally:
        stop_sim(sim)
    failures = []
    if code != code_wanted:
        failures.append("%s: exit %d, wanted %d; %s" % (name, code, code_wanted, err[-300:]))
    for what, test in checks:
        try:
            passed = test(lines)
        except (KeyError, IndexError, TypeError, AttributeError):
            passed = False
        if not passed:
            failures.append("%s: %s: %s" % (name, what, json.dumps(lines)[:600]))
    return failures


def read_until(process, wanted, limit_s):
    """The JSON lines devcli prints until one equals wanted (True) or the time is up."""
    deadline = time.monotonic() + limit_s
    seen = []
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        if line.startswith("{"):
            seen.append(json.loads(line))
            if seen[-1] == wanted:
                return True, seen
    return False, seen


def lost_and_found(devcli, devsim, config_home, family, hint):
    """A unit that falls silent is lost at the port; once it answers again a
    new connect finds it."""
    failures = []
    sim, address = start_sim(devsim, family, [])
    env = dict(os.environ, XDG_CONFIG_HOME=config_home)
    try:
        cli = subprocess.Popen([devcli, "--address", address, "--json", "--hint", str(hint), "--timeout", "60"],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            ok, seen = read_until(cli, {"connected": True}, PATIENCE_S)
            if not ok:
                failures.append("%s silent: no connect: %s" % (family, seen))
            else:
                control(sim, cmd="scenario", name="silent")
                ok, seen = read_until(cli, {"stateError": "Lost device"}, PATIENCE_S)
                if not ok:
                    failures.append("%s silent: no Lost device: %s" % (family, seen[-5:]))
                ok, _ = read_until(cli, {"disconnected": True}, PATIENCE_S)
                if not ok:
                    failures.append("%s silent: no disconnected" % family)
        finally:
            cli.kill()
            cli.wait()
        control(sim, cmd="scenario", name="none")
        code, lines, err = run(devcli, config_home, address, "--hint", str(hint))
        if code != 0 or {"connected": True} not in lines:
            failures.append("%s answers again: exit %d, %s" % (family, code, lines[:4]))
    finally:
        stop_sim(sim)
    return failures


# A Tessel3 unit that turns faulty once detected: the scenario goes on when
# the unit gets a first request, which it answers too late, so the raw
# command after it meets the fault however slowly devcli gets there. Wanted:
# the reply, or the error code that is also logged as a "Client: " line.
FAULTS = [
    ("silent", {"error": 4, "text": "Response timed out"}),
    ("garbage", {"error": 4, "text": "Response timed out"}),
    ("chatter:100", "\r\nA15 12345 0\r\nOK\r\n"),
]
GATE = "C99"


def tessel3_faults(devcli, devsim, config_home):
    failures = []
    env = dict(os.environ, XDG_CONFIG_HOME=config_home)
    for scenario, wanted in FAULTS:
        sim, address = start_sim(devsim, "tessel3", [])
        try:
            late = "\u0002%s 00000 1\u0003" % GATE
            control(sim, cmd="respond", code=GATE,
                    pieces=[{"scenario": scenario, "after": 0}, {"data": late, "after": 2500}])
            cli = subprocess.Popen([devcli, "--address", address, "--json", "--hint", str(TESSEL3),
                                    "--command", GATE + " 1", "--command", "A15 12345 0"],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            out, err = cli.communicate(timeout=PATIENCE_S)
            seen = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
            reply = replies(seen).get("A15 12345 0")
            if {"connected": True} not in seen or reply != wanted:
                failures.append("tessel3 %s: %r, wanted %r; %s" % (scenario, reply, wanted, seen[-4:]))
            logged = isinstance(wanted, dict) and "Client: [error %d: %s]" % (wanted["error"], wanted["text"])
            if logged and logged not in err:
                failures.append("tessel3 %s: no Client: line in %s" % (scenario, err[-300:]))
        finally:
            stop_sim(sim)
    return failures


def tessel3_abort(devcli, devsim, config_home):
    """A reply that trickles in for a minute keeps the transaction going;
    the port's abort ends it long before with "Read failed"."""
    trickle_s = 60
    timed_out = {"error": 4, "text": "Response timed out"}
    # The trickle keeps the frame open only while the simulator sends a piece
    # within the 100 ms a frame may pause; a machine busy enough to hold it
    # longer ends the reply by that pause first: run again, up to three times.
    for attempt in range(3):
        sim, address = start_sim(devsim, "tessel3", [])
        try:
            trickle = [{"data": "\u0002C98 00000 ", "after": 0}] + [{"data": "x", "after": 10}] * (trickle_s * 100)
            control(sim, cmd="respond", code="C98", pieces=trickle)
            started = time.monotonic()
            code, lines, err = run(devcli, config_home, address, "--hint", str(TESSEL3), "--abort-after", "1.5",
                                   "--command", "C98 1")
            took = time.monotonic() - started
        finally:
            stop_sim(sim)
        reply = replies(lines).get("C98 1")
        if reply != timed_out:
            break
        print("tessel3 abort: the trickle paused too long (attempt %d): %r after %.1f s" % (attempt + 1, reply, took))
    if reply != {"error": 5, "text": "Read failed"} or took >= trickle_s:
        return ["tessel3 abort: %r after %.1f s; %s" % (reply, took, err[-300:])]
    return []


def main():
    devcli, devsim, packs = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as root:
        config_home = make_config_home(root, "config", packs)
        for index, case in enumerate(CASES):
            scratch = os.path.join(root, "pty%d" % index)
            os.makedirs(scratch)
            failures += run_case(devcli, devsim, config_home, case, scratch)
        failures += lost_and_found(devcli, devsim, config_home, "tarn", TARN)
        failures += tessel3_faults(devcli, devsim, config_home)
        failures += tessel3_abort(devcli, devsim, config_home)

    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
