"""Outages: a unit that hangs and wakes, answers garbage for a while, ends
the connection or dies, and keeps what it had half received."""

import errno
import os
import select
import socket
import subprocess
import time
import unittest

from simtest import DEVSIM, PYTHON, SimTestCase, ceiling, leftover_processes

CRLF = b"\r\n"
ASK = b"!T?\r\n"
ANSWER = b"12.5\r\n"


def wait_taken_in(sim, data: bytes, timeout=3.0):
    """Waits until the unit has received data (through socat, on a pty)."""
    deadline = time.monotonic() + ceiling(timeout)
    while not sim.transcript_bytes("rx").endswith(data):
        if time.monotonic() > deadline:
            raise AssertionError(f"{data!r} never reached the unit")
        time.sleep(0.02)


def hung_up(fd, timeout=2.0) -> bool:
    """Whether the program's end of a pty reports the line gone."""
    ready, _, _ = select.select([fd], [], [], ceiling(timeout))
    if not ready:
        return False
    try:
        return os.read(fd, 64) == b""
    except OSError as e:
        return e.errno == errno.EIO


class Outages(SimTestCase):
    def nimb(self, *args, **kw):
        return self.sim("nimb", "--set", "answer.T?=12.5", *args, **kw)

    def test_a_hung_unit_answers_what_it_held_once_it_wakes(self):
        for pty in (False, True):
            with self.subTest(pty=pty):
                sim = self.nimb(pty=pty)
                sim.control("scenario", name="mute")
                self.assertEqual(sim.silence(ASK + b"!T", 0.3), b"")
                self.assertEqual(sim.all_events("request"), [])  # nothing was read
                sim.control("scenario", name="mute", on=False)
                # The held request is answered; its tail waits for the rest.
                self.assertEqual(sim.read(CRLF), ANSWER)
                self.assertEqual(sim.exchange(b"?\r\n", CRLF), ANSWER)
                sim.stop()

    def test_timed_scenarios_end_by_themselves(self):
        sim = self.nimb()
        started = time.monotonic()
        sim.control("scenario", name="mute", **{"for": 300})
        sim.send(ASK)
        ended = sim.wait_event("scenario-off", scenario="mute")
        self.assertGreaterEqual(time.monotonic() - started, 0.3)
        self.assertEqual(sim.read(CRLF), ANSWER)
        sim.control("scenario", name="garbage", **{"for": 300})
        sim.send(ASK)
        noise = sim.read(count=len(ANSWER), timeout=2.0)
        self.assertEqual(len(noise), len(ANSWER))
        self.assertNotIn(b"12.5", noise)
        sim.wait_event("scenario-off", scenario="garbage")
        self.assertEqual(sim.exchange(ASK, CRLF), ANSWER)
        sim.send_raw_control('{"cmd": "state"}')
        self.assertEqual(sim.wait_event("state")["scenarios"], [])
        self.assertTrue(ended)

    def test_switching_a_timed_scenario_again_restarts_its_time(self):
        sim = self.nimb()
        sim.control("scenario", name="silent", **{"for": 200})
        sim.control("scenario", name="silent")  # on for good now
        with self.assertRaises(AssertionError):
            sim.wait_event("scenario-off", timeout=0.6)
        self.assertEqual(sim.silence(ASK, 0.2), b"")

    def test_bad_durations_are_refused(self):
        sim = self.nimb(connect=False)
        for fields, fragment in (({"name": "mute", "for": -5}, "for:"),
                                 ({"name": "mute", "for": "soon"}, "for:"),
                                 ({"name": "mute", "on": False, "for": 100}, "for:"),
                                 ({"name": "reset", "for": 100}, "for:"),
                                 ({"name": "none", "for": 100}, "for:")):
            with self.subTest(fields=fields):
                answer = sim.control("scenario", **fields)
                self.assertEqual(answer["event"], "error")
                self.assertIn(fragment, answer["message"])
        sim.send_raw_control('{"cmd": "state"}')
        self.assertEqual(sim.wait_event("state")["scenarios"], [])

    def test_a_closed_connection_leaves_the_unit_with_what_it_half_received(self):
        sim = self.nimb()
        sim.send(b"!T")
        wait_taken_in(sim, b"!T")
        sim.control("close")
        sim.seen_event("disconnected", reason="closed by the device")
        self.assertEqual(sim.connection.recv(10), b"")  # an orderly end
        sim.connection.close()
        sim.connection = None
        sim.connect()
        self.assertEqual(sim.exchange(b"?\r\n", CRLF), ANSWER)

    def test_a_reset_connection(self):
        sim = self.nimb()
        sim.control("close", how="reset")
        sim.seen_event("disconnected", reason="reset by the device")
        select.select([sim.connection], [], [], ceiling(2.0))
        with self.assertRaises(ConnectionResetError):
            sim.connection.recv(10)
        sim.connection.close()
        sim.connection = None
        self.assertEqual(sim.connect().exchange(ASK, CRLF), ANSWER)

    def test_closing_without_a_connection_is_refused(self):
        sim = self.nimb(connect=False)
        self.assertEqual(sim.control("close")["event"], "error")
        self.assertEqual(sim.control("close", how="gently")["event"], "error")

    def test_a_pty_line_hangs_up_and_comes_back_at_the_same_path(self):
        sim = self.nimb(pty=True)
        first_socat = sim.ready["socat_pid"]
        sim.send(b"!T")
        wait_taken_in(sim, b"!T")
        self.assertEqual(sim.control("close", how="reset")["event"], "error")
        sim.control("close")
        up = sim.seen_event("line-up")
        self.assertTrue(hung_up(sim.fd))
        with self.assertRaises(ProcessLookupError):
            os.kill(first_socat, 0)
        self.assertEqual(up["path"], sim.ready["path"])
        sim.disconnect()
        sim.connect()
        self.assertEqual(sim.exchange(b"?\r\n", CRLF), ANSWER)
        sim.stop()
        with self.assertRaises(ProcessLookupError):
            os.kill(up["socat_pid"], 0)

    def test_a_unit_that_dies_ends_its_connection_and_its_line(self):
        for pty in (False, True):
            with self.subTest(pty=pty):
                sim = self.nimb(pty=pty)
                sim.send_raw_control('{"cmd": "die"}')
                dying = sim.wait_event("dying")
                self.assertEqual(sim.process.wait(timeout=ceiling(3)), -9)
                self.assertEqual(dying["pid"], sim.process.pid)
                if pty:
                    self.assertTrue(hung_up(sim.fd))
                    deadline = time.monotonic() + 3
                    while leftover_processes(sim.folder) and time.monotonic() < deadline:
                        time.sleep(0.02)
                    # socat ended with it and took its links along: a new unit
                    # can come up at the same path.
                    self.assertEqual(leftover_processes(sim.folder), "")
                    again = subprocess.Popen([PYTHON, DEVSIM, "nimb", "--pty", os.path.dirname(sim.ready["path"])],
                                             stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                    first_line = again.stdout.readline()
                    again.stdin.close()  # which stops it
                    again.wait(ceiling(5))
                    again.stdout.close()
                    self.assertIn(b'"ready"', first_line)
                else:
                    ready, _, _ = select.select([sim.connection], [], [], ceiling(2.0))
                    self.assertTrue(ready)
                    try:
                        self.assertEqual(sim.connection.recv(10), b"")
                    except ConnectionResetError:
                        pass
                sim.stop()

    def test_stale_input_goes_before_what_comes_next(self):
        sim = self.nimb()
        sim.control("stale", data="!T")
        self.assertEqual(sim.exchange(b"?\r\n", CRLF), ANSWER)
        # Noise in front makes the next line unknown to the unit.
        sim.control("stale", hex="0243303320")
        self.assertEqual(sim.exchange(ASK, CRLF), b"?\r\n")
        # Taken in while the unit is hung: it waits with the rest.
        sim.control("scenario", name="mute")
        sim.control("stale", data="!T")
        sim.send(b"?\r\n")
        self.assertEqual(sim.read(timeout=0.2), b"")
        sim.control("scenario", name="mute", on=False)
        self.assertEqual(sim.read(CRLF), ANSWER)

    def test_a_reset_forgets_what_was_held(self):
        sim = self.nimb()
        sim.control("scenario", name="mute")
        sim.send(ASK)
        wait_taken_in(sim, ASK)
        sim.control("reset")
        sim.control("scenario", name="mute", on=False)
        self.assertEqual(sim.read(timeout=0.2), b"")
        self.assertEqual(sim.exchange(ASK, CRLF), ANSWER)


class NimbLines(SimTestCase):
    def test_the_backslash_line_and_other_text(self):
        for preset, hello in (("v1", b"*\r\n"), ("v2", b"?\r\n"), ("v5", b"")):
            with self.subTest(preset=preset):
                sim = self.sim("nimb", "--preset", preset)
                if hello:
                    self.assertEqual(sim.exchange(b"\\\r\n", CRLF), hello)
                    self.assertEqual(sim.exchange(b"\x02C03 00000\x03\\\r\n", CRLF), b"?\r\n")
                else:
                    self.assertEqual(sim.silence(b"\\\r\nx\\\r\n", 0.2), b"")
                sim.stop()


class LoopOrder(unittest.TestCase):
    def test_a_descriptor_unwatched_by_an_earlier_callback_is_not_served(self):
        # Both are readable in the same turn; whichever runs first closes
        # the other's connection, which must then not be read.
        from simulator.loop import Loop
        loop = Loop()
        pipes = [os.pipe(), os.pipe()]
        served = []
        for index, (read_end, write_end) in enumerate(pipes):
            os.write(write_end, b"x")

            def callback(index=index):
                served.append(index)
                os.read(pipes[index][0], 1)
                loop.unwatch(pipes[index][0])
                loop.unwatch(pipes[1 - index][0])
            loop.watch(read_end, callback)
        loop.after(0.2, loop.stop)
        loop.run()
        self.assertEqual(len(served), 1)
        for read_end, write_end in pipes:
            os.close(read_end)
            os.close(write_end)


class TcpPort(unittest.TestCase):
    def test_a_new_unit_listens_on_the_port_of_one_that_died(self):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        for _ in range(2):
            process = subprocess.Popen([PYTHON, DEVSIM, "nimb", "--tcp", f"127.0.0.1:{port}"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            self.assertIn(b'"ready"', process.stdout.readline())
            client = socket.create_connection(("127.0.0.1", port), timeout=ceiling(2))
            process.stdin.write(b'{"cmd": "die"}\n')
            process.stdin.flush()
            self.assertEqual(process.wait(timeout=ceiling(3)), -9)
            client.close()
            process.stdin.close()
            process.stdout.close()


if __name__ == "__main__":
    unittest.main()
