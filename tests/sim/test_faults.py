"""Fault scenarios, control lines, the transcript and the transports."""

import json
import os
import select
import socket
import subprocess
import unittest

from simtest import DEVSIM, PYTHON, SimTestCase, ceiling, leftover_processes

CRLF = b"\r\n"
ASK = b"!T?\r\n"
ANSWER = b"12.5\r\n"


class Scenarios(SimTestCase):
    def nimb(self, *args, **kw):
        return self.sim("nimb", "--set", "answer.T?=12.5", *args, **kw)

    def tx_records(self, sim):
        return [r for r in sim.transcript() if r["dir"] == "tx"]

    def test_silent_and_garbage(self):
        sim = self.nimb("--scenario", "silent")
        self.assertEqual(sim.silence(ASK, 0.25), b"")
        sim.control("scenario", name="silent", on=False)
        sim.control("scenario", name="garbage")
        sim.send(ASK)
        noise = sim.read(count=len(ANSWER), timeout=2.0)
        self.assertEqual(len(noise), len(ANSWER))
        self.assertEqual(sim.read(timeout=0.1), b"")
        self.assertFalse(any(b in noise for b in CRLF + b"12.5"), noise)
        sim.control("scenario", name="none")
        self.assertEqual(sim.exchange(ASK, CRLF), ANSWER)
        self.assertEqual([r["data"] for r in self.tx_records(sim)], [noise.decode("latin-1"), ANSWER.decode()])

    def test_numbered_scenarios_switch_off(self):
        # Switched on with their number, switched off by name alone or all at once.
        cases = (("late:300", {"name": "late", "on": False}), ("late:300", {"name": "none"}),
                 ("slow:200", {"name": "none"}), ("drop-after:50", {"name": "drop-after", "on": False}))
        for started, off in cases:
            with self.subTest(started=started, off=off):
                sim = self.nimb("--scenario", started)
                self.assertEqual(sim.control("scenario", **off)["event"], "ok")
                sim.send_raw_control(json.dumps({"cmd": "state"}))
                self.assertEqual(sim.wait_event("state")["scenarios"], [])

    def test_slow_spreads_the_bytes(self):
        sim = self.nimb("--scenario", "slow:30")
        self.assertEqual(sim.exchange(ASK, CRLF), ANSWER)
        tx = self.tx_records(sim)
        self.assertEqual([r["data"] for r in tx], list(ANSWER.decode()))
        self.assertGreaterEqual(tx[-1]["t"] - tx[0]["t"], 5 * 0.03 * 0.95)

    def test_late_delays_the_reply(self):
        sim = self.nimb("--scenario", "late:200")
        self.assertEqual(sim.exchange(ASK, CRLF), ANSWER)
        records = sim.transcript()
        self.assertEqual([r["dir"] for r in records], ["rx", "tx"])
        self.assertGreaterEqual(records[1]["t"] - records[0]["t"], 0.2)

    def test_split_and_double(self):
        sim = self.nimb("--scenario", "split:150")
        self.assertEqual(sim.exchange(ASK, CRLF), ANSWER)
        tx = self.tx_records(sim)
        self.assertEqual([r["data"] for r in tx], ["12.", "5\r\n"])
        # Both halves are timed from the request: a first half that went out
        # late leaves the gap that much short, as with the slow bytes above.
        self.assertGreaterEqual(tx[1]["t"] - tx[0]["t"], 0.15 * 0.95)
        sim.control("scenario", name="split", on=False)
        sim.control("scenario", name="double")
        self.assertEqual(sim.exchange(ASK, ANSWER + ANSWER), ANSWER + ANSWER)
        self.assertEqual(self.tx_records(sim)[-1]["data"], (ANSWER + ANSWER).decode())

    def test_chatter_comes_unasked(self):
        sim = self.nimb()
        sim.control("scenario", name="chatter:20")
        self.assertRegex(sim.read(b">"), rb"^<STATUS \d+>$")
        sim.control("scenario", name="chatter", on=False)
        sim.read(timeout=0.1, quiet=0.05)
        self.assertEqual(sim.read(timeout=0.15), b"")
        self.assertEqual(sim.transcript_bytes("rx"), b"")

    def test_drop_after_closes_and_the_device_lives_on(self):
        sim = self.nimb()
        self.assertEqual(sim.exchange(b"!MC\r\n", CRLF), b"0x0010\r\n")
        sim.control("scenario", name="drop-after:3")
        sim.send(b"!T?*6b\r\n")
        self.assertEqual(sim.read(timeout=1.0), b"12.")  # then the connection ends
        sim.wait_event("dropped", after=3)
        sim.connection.close()
        sim.connection = None
        sim.connect()
        self.assertEqual(sim.exchange(ASK, CRLF), b"*\r\n")  # checksums are still demanded
        self.assertEqual(sim.exchange(b"!T?*6b\r\n", CRLF), b"12.5*18\r\n")

    def test_reset_is_power_on(self):
        sim = self.nimb()
        sim.exchange(b"!MC\r\n", CRLF)
        sim.control("reset")
        self.assertEqual(sim.exchange(ASK, CRLF), ANSWER)

    def test_unplug_ends_socat_and_the_simulator(self):
        sim = self.nimb(pty=True)
        socat = sim.ready["socat_pid"]
        self.assertTrue(leftover_processes(sim.folder))
        sim.send_raw_control('{"cmd": "unplug"}')
        sim.wait_event("unplugged")
        self.assertEqual(sim.process.wait(timeout=ceiling(3)), 0)
        with self.assertRaises(ProcessLookupError):
            os.kill(socat, 0)
        ready, _, _ = select.select([sim.fd], [], [], 1.0)
        self.assertTrue(ready)  # the program's end hangs up
        with self.assertRaises(OSError):
            data = os.read(sim.fd, 10)
            if not data:
                raise OSError("end of file")
        self.assertEqual(leftover_processes(sim.folder), "")

    def test_inject(self):
        sim = self.nimb()
        sim.control("inject", hex="00ff41")
        sim.control("inject", data="<x>\u00e9")
        self.assertEqual(sim.read(b"\xe9"), b"\x00\xffA<x>\xe9")


class ControlLines(SimTestCase):
    def test_bad_control_lines_are_reported(self):
        sim = self.sim("t3")
        for raw, fragment in (("this is not json", "malformed"), ("[1, 2]", "malformed"),
                              ('{"cmd": 5}', "malformed"), ('{"cmd": "fly"}', "unknown command"),
                              ('{"cmd": "scenario", "name": "meltdown"}', "unknown scenario"),
                              ('{"cmd": "scenario", "name": "slow"}', "needs a number"),
                              ('{"cmd": "set", "key": "colour", "value": 1}', "no value"),
                              ('{"cmd": "set", "key": "id_refuse", "value": "perhaps"}', "not on or off"),
                              ('{"cmd": "preset", "name": "nope"}', "no preset"),
                              ('{"cmd": "line", "setting": "fast"}', "not a line setting"),
                              ('{"cmd": "inject"}', "expected"),
                              ('{"cmd": "xmodem", "path": "x", "start": "Q"}', "start must be")):
            sim.send_raw_control(raw)
            event = sim.wait_event("error")
            self.assertEqual(event["line"], raw)
            self.assertIn(fragment, event["message"], raw)
        self.assertEqual(sim.control("get", key="level")["event"], "ok")  # still listening

    def test_get_and_state(self):
        sim = self.sim("t3", "--scenario", "busy:4", connect=False)
        sim.send_raw_control(json.dumps({"cmd": "get", "key": "level"}))
        self.assertEqual(sim.wait_event("value")["value"], 0)
        sim.send_raw_control(json.dumps({"cmd": "state"}))
        state = sim.wait_event("state")
        self.assertEqual(state["scenarios"], ["busy:4"])
        self.assertEqual(state["state"]["busy_left"], 4)
        self.assertEqual(state["line"], "57600,8N1")

    def test_end_of_stdin_stops(self):
        sim = self.sim("terminal", connect=False)
        sim.process.stdin.close()
        sim.wait_event("stopped")
        self.assertEqual(sim.process.wait(timeout=ceiling(3)), 0)


class Transports(SimTestCase):
    def test_new_connection_replaces_the_old(self):
        sim = self.sim("terminal", "--preset", "echo")
        second = socket.create_connection(("127.0.0.1", sim.ready["port"]), timeout=ceiling(2))
        self.addCleanup(second.close)
        sim.wait_event("disconnected", reason="replaced")
        sim.wait_event("connected")
        second.sendall(b"ping")
        self.assertEqual(second.recv(10), b"ping")
        self.assertEqual(sim.connection.recv(10), b"")

    def test_first_event_names_the_address(self):
        tcp = self.sim("terminal", connect=False)
        self.assertEqual(tcp.ready["address"], f"127.0.0.1:{tcp.ready['port']}")
        pty = self.sim("terminal", pty=True, connect=False)
        self.assertEqual(pty.ready["address"], os.path.join(pty.folder, "line", "dev"))
        self.assertTrue(os.path.exists(pty.ready["path"]) and os.path.exists(pty.ready["sim"]))

    def test_busy_pty_folder_is_refused(self):
        first = self.sim("terminal", pty=True, connect=False)
        out = subprocess.run([PYTHON, DEVSIM, "terminal", "--pty", os.path.join(first.folder, "line")],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=ceiling(10))
        self.assertEqual(out.returncode, 2)
        self.assertIn("exists already", json.loads(out.stdout.splitlines()[0])["message"])


class Terminal(SimTestCase):
    def test_sink_echo_and_bursts(self):
        sim = self.sim("terminal")
        self.assertEqual(sim.silence(b"AT\r\n", 0.15), b"")
        sim.control("set", key="echo", value=True)
        self.assertEqual(sim.exchange(b"AT\r\n", CRLF), b"AT\r\n")
        sim.control("burst", data="OK\r\n", count=3, interval=20)
        self.assertEqual(sim.read(b"OK\r\nOK\r\nOK\r\n"), b"OK\r\nOK\r\nOK\r\n")
        self.assertEqual(sim.transcript_bytes("rx"), b"AT\r\nAT\r\n")


if __name__ == "__main__":
    unittest.main()
