#!/usr/bin/env python3
"""Runs devcli against simulated chip-scale clocks, over loopback TCP and
over a socat pty pair: each unit the detector tells apart is found with
the family's own hint and with the hint for every family, answers a raw
request, and takes a firmware image through its boot loader.
Usage: devcli_nimb.py DEVCLI DEVSIM"""

import json
import os
import subprocess
import sys
import tempfile

from devcli_families import first, run
from devcli_support import Checks

LINE = "57600,8N1"
HINTS = ("1", "47")
# Preset, whether it runs the clock firmware (the boot loader refuses "T").
UNITS = (("v1", True), ("v2", True), ("v3", False), ("v4", False), ("v5", True))


def start_sim(devsim, folder, transport, *options):
    where = ["--tcp", "127.0.0.1:0"] if transport == "tcp" else ["--pty", folder, "--line", LINE]
    sim = subprocess.Popen([sys.executable, devsim, "nimb", *where, *options],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ready = json.loads(sim.stdout.readline())
    if transport == "tcp":
        return sim, ready["address"]
    return sim, os.path.realpath(ready["address"]) + ":" + LINE


def stop_sim(sim):
    sim.stdin.close()
    try:
        sim.wait(timeout=5)
    except subprocess.TimeoutExpired:
        sim.kill()


def main():
    devcli, devsim = sys.argv[1:3]
    check = Checks()

    with tempfile.TemporaryDirectory() as root:
        config = os.path.join(root, "config")
        os.makedirs(config)
        image = os.path.join(root, "clock_2.1.bin")
        with open(image, "wb") as f:
            f.write(bytes((i * 13) & 0xFF for i in range(2048)))

        for transport in ("tcp", "pty"):
            for preset, clock in UNITS if transport == "tcp" else UNITS[1:2]:
                folder = os.path.join(root, "%s-%s" % (transport, preset))
                os.makedirs(folder)
                sim, address = start_sim(devsim, folder, transport, "--preset", preset,
                                         "--set", "answer.T?=12:34:56")
                try:
                    for hint in HINTS:
                        name = "%s %s hint %s" % (transport, preset, hint)
                        code, lines, err = run(devcli, config, address, "--hint", hint, "--command", "T")
                        check(name, {"connected": True} in lines, "exit %d, %s" % (code, err[-300:]))
                        reply = next((l["reply"] for l in lines if l.get("command") == "T"), None)
                        if clock:
                            check(name, reply == "12:34:56", reply)
                        else:
                            check(name, isinstance(reply, dict) and reply.get("error") == 1, reply)
                finally:
                    stop_sim(sim)

            folder = os.path.join(root, "%s-upload" % transport)
            os.makedirs(folder)
            stored = os.path.join(root, "%s-stored.bin" % transport)
            sim, address = start_sim(devsim, folder, transport, "--set", "image_path=" + stored)
            try:
                code, lines, err = run(devcli, config, address, "--hint", "1",
                                       "--meta", "uploadFirmware=" + json.dumps(image))
                name = "%s upload" % transport
                result = next((l["result"] for l in lines if l.get("meta") == "uploadFirmware"), None)
                check(name, code == 0 and result is True, "exit %d, %s, %s" % (code, result, err[-300:]))
                with open(image, "rb") as f, open(stored, "rb") as g:
                    check(name, f.read() == g.read(), "the unit stored another image")
            except OSError as e:
                check("%s upload" % transport, False, e)
            finally:
                stop_sim(sim)

    return check.report()


if __name__ == "__main__":
    sys.exit(main())
