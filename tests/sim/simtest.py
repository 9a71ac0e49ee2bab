"""Running devsim.py from the Python tests: start, talk, control, stop."""

import json
import os
import queue
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
DEVSIM = os.path.join(HERE, "devsim.py")
sys.path.insert(0, HERE)

# The interpreter the simulator runs on: the build's choice, else ours.
PYTHON = os.environ.get("OSC_SIM_PYTHON") or sys.executable


def _time_scale() -> float:
    """OSC_TEST_TIME_SCALE, as tests/support/WaitLimit.h reads it: 1 when
    unset, and (said on stderr) when it is not a number from 1 to 1000."""
    text = os.environ.get("OSC_TEST_TIME_SCALE", "")
    if not text:
        return 1.0
    try:
        scale = float(text)
    except ValueError:
        scale = 0.0
    if not 1.0 <= scale <= 1000.0:
        sys.stderr.write(f'OSC_TEST_TIME_SCALE="{text}" is not a number from 1 to 1000: the waits use 1\n')
        return 1.0
    return scale


TIME_SCALE = _time_scale()


def ceiling(seconds: float) -> float:
    """The limit of a wait for a state that takes far less on an idle
    machine: reached only when the state never comes, so it is generous and
    grows with OSC_TEST_TIME_SCALE. A wait that must see nothing keeps its
    own short time."""
    return seconds * TIME_SCALE


# A simulator starts in a fraction of a second on an idle machine; on one
# busy with builds and other suites, Python has been seen to take over 5 s.
START_TIMEOUT = 30.0
# An event or a control answer comes within milliseconds on an idle machine.
EVENT_TIMEOUT = 10.0
STX, ETX, XON, CAN = b"\x02", b"\x03", b"\x11", b"\x18"


def leftover_processes(marker: str) -> str:
    """pgrep's list of processes whose command line holds marker."""
    result = subprocess.run(["pgrep", "-a", "-f", marker], capture_output=True, text=True)
    return result.stdout.strip()


class Sim:
    """One simulator process in a folder of its own (its transcript and,
    with pty=True, its line), whose path marks all its processes."""

    def __init__(self, personality, *args, pty=False):
        self.folder = tempfile.mkdtemp(prefix="devsim-test-")
        self.transcript_path = os.path.join(self.folder, "transcript.jsonl")
        where = ["--pty", os.path.join(self.folder, "line")] if pty else ["--tcp", "127.0.0.1:0"]
        self.process = subprocess.Popen(
            [PYTHON, DEVSIM, personality, *where, "--transcript", self.transcript_path, *args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.events = []
        self._queue = queue.Queue()
        self._reader = threading.Thread(target=self._read_events, daemon=True)
        self._reader.start()
        self._ids = 0
        self.connection = None
        self.fd = None
        try:
            self.ready = self.next_event(ceiling(START_TIMEOUT))
        except AssertionError:
            self.stop(check=False)
            raise
        if self.ready.get("event") != "ready":
            self.stop(check=False)
            raise AssertionError(f"simulator did not start: {self.ready}")
        self.pty = pty

    def _read_events(self):
        for line in self.process.stdout:
            self._queue.put(json.loads(line))
        self._queue.put(None)

    # ---- events -------------------------------------------------------

    def next_event(self, timeout) -> dict:
        """The next event within timeout seconds, taken as given (a quiet
        time or a ceiling already scaled)."""
        try:
            event = self._queue.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"no event within {timeout} s") from None
        if event is None:
            raise AssertionError("the simulator's event stream ended")
        self.events.append(event)
        return event

    def wait_event(self, kind, timeout=EVENT_TIMEOUT, **fields) -> dict:
        """The next event of that kind (and those field values), within
        ceiling(timeout)."""
        deadline = time.monotonic() + ceiling(timeout)
        while True:
            event = self.next_event(max(0.0, deadline - time.monotonic()))
            if event.get("event") == kind and all(event.get(k) == v for k, v in fields.items()):
                return event

    def seen_event(self, kind, timeout=EVENT_TIMEOUT, **fields) -> dict:
        """The first event of that kind (and those field values) read so
        far, also by an earlier wait or control round trip, else the next."""
        for event in self.events:
            if event.get("event") == kind and all(event.get(k) == v for k, v in fields.items()):
                return event
        return self.wait_event(kind, timeout, **fields)

    def drain_events(self, quiet=0.05) -> list:
        """Every event that arrives until the stream has been quiet a while."""
        out = []
        while True:
            try:
                out.append(self.next_event(quiet))
            except AssertionError:
                return out

    def all_events(self, name=None) -> list:
        """Every event so far (of that name), those already waited for included."""
        self.drain_events()
        return [e for e in self.events if name is None or e.get("event") == name]

    def control(self, cmd, **fields) -> dict:
        """Sends a control line; its answer event ("ok" or "error")."""
        self._ids += 1
        message = {"cmd": cmd, "id": self._ids, **fields}
        self.send_raw_control(json.dumps(message))
        deadline = time.monotonic() + ceiling(EVENT_TIMEOUT)
        while True:
            event = self.next_event(max(0.0, deadline - time.monotonic()))
            if event.get("event") in ("ok", "error") and event.get("id") == self._ids:
                return event

    def send_raw_control(self, line: str):
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    # ---- the program's end of the line ----------------------------------

    def connect(self, keep_settings=False):
        """Opens the program's end; a pty is set to 57600 baud, one stop bit,
        unless keep_settings."""
        if self.pty:
            self.fd = os.open(self.ready["path"], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
            tty.setraw(self.fd)
            if not keep_settings:
                self.set_line(termios.B57600)
        else:
            import socket
            self.connection = socket.create_connection(("127.0.0.1", self.ready["port"]),
                                                       timeout=ceiling(EVENT_TIMEOUT))
            self.connection.setblocking(False)
            self.wait_event("connected")
        return self

    def set_line(self, speed, stop_bits=1):
        attrs = termios.tcgetattr(self.fd)
        attrs[4] = attrs[5] = speed
        attrs[2] = (attrs[2] & ~termios.CSTOPB) | (termios.CSTOPB if stop_bits == 2 else 0)
        termios.tcsetattr(self.fd, termios.TCSANOW, attrs)

    def _handle(self):
        return self.fd if self.pty else self.connection.fileno()

    def send(self, data: bytes):
        if self.pty:
            os.write(self.fd, data)
        else:
            self.connection.sendall(data)

    def read(self, until=None, timeout=None, quiet=None, count=None) -> bytes:
        """Bytes until `until` is among them (or count bytes have come), or
        the timeout, or (with quiet) until nothing has come for that long.
        With until or count the timeout is a ceiling (scaled; EVENT_TIMEOUT
        unless the test times the answer itself); without, it is the time
        that whatever comes is gathered in (1 s unless given)."""
        data = b""
        if until is not None or count is not None:
            timeout = ceiling(EVENT_TIMEOUT if timeout is None else timeout)
        elif timeout is None:
            timeout = 1.0
        deadline = time.monotonic() + timeout
        while (until is None or until not in data) and (count is None or len(data) < count):
            left = deadline - time.monotonic()
            if left <= 0:
                break
            ready, _, _ = select.select([self._handle()], [], [], min(left, quiet) if quiet else left)
            if not ready:
                if quiet:
                    break
                continue
            chunk = os.read(self.fd, 4096) if self.pty else self.connection.recv(4096)
            if not chunk:
                break
            data += chunk
        return data

    def exchange(self, probe: bytes, until: bytes, timeout=None) -> bytes:
        self.send(probe)
        return self.read(until, timeout)

    def silence(self, probe: bytes, wait=0.3) -> bytes:
        """Sends probe and returns whatever came within wait seconds."""
        self.send(probe)
        return self.read(timeout=wait)

    def disconnect(self):
        if self.connection is not None:
            self.connection.close()
            self.connection = None
            self.wait_event("disconnected")
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None

    # ---- transcript and the end ---------------------------------------

    def transcript(self) -> list:
        """The records so far: a control round trip first, so that every
        byte already sent or received is in the file."""
        if self.process.poll() is None:
            self.control("sync")
        with open(self.transcript_path, encoding="ascii") as f:
            return [json.loads(line) for line in f]

    def transcript_bytes(self, direction) -> bytes:
        return b"".join(r["data"].encode("latin-1") for r in self.transcript() if r["dir"] == direction)

    def stop(self, check=True):
        """Stops the simulator; with check, fails when any process it started is left."""
        for handle in (self.connection,):
            if handle is not None:
                handle.close()
        self.connection = None
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
        if self.process.poll() is None:
            try:
                self.process.stdin.write(b'{"cmd":"stop"}\n')
                self.process.stdin.flush()
            except (BrokenPipeError, ValueError):
                pass
            try:
                self.process.wait(timeout=ceiling(3))
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._reader.join(timeout=ceiling(2))
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                stream.close()
            except (BrokenPipeError, OSError):
                pass
        left = leftover_processes(self.folder)
        shutil.rmtree(self.folder, ignore_errors=True)
        if check and left:
            raise AssertionError(f"processes left behind: {left}")


class SimTestCase(unittest.TestCase):
    """Starts simulators that are always stopped, and checked for leftovers,
    when the test ends."""

    def sim(self, personality, *args, pty=False, connect=True) -> Sim:
        sim = Sim(personality, *args, pty=pty)
        self.addCleanup(sim.stop)
        return sim.connect() if connect else sim
