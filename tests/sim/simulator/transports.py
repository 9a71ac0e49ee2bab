"""Where the program reaches the device: a loopback TCP port or a pty pair.

Both offer the same small surface to the link: write() (bytes taken, or None
when nobody listens), program_setting() (the program end's serial settings,
None where there are none), drop() (close the program's connection) and
unplug() (the cable is pulled for good).
"""

import ctypes
import errno
import os
import signal
import socket
import struct
import subprocess
import termios
import time
import tty

from .lineconf import seen_setting

READ_SIZE = 4096


class TcpTransport:
    """One program connection at a time; a new one replaces the old, and the
    device (the personality) lives on between connections."""

    def __init__(self, loop, link, host: str, port: int):
        self.loop = loop
        self.link = link
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind((host, port))
        self.server.listen(4)
        self.server.setblocking(False)
        self.client = None
        loop.watch(self.server, self._accept)

    def describe(self) -> dict:
        host, port = self.server.getsockname()[:2]
        return {"transport": "tcp", "host": host, "port": port, "address": f"{host}:{port}"}

    def _accept(self):
        try:
            client, peer = self.server.accept()
        except BlockingIOError:
            return
        if self.client is not None:
            self._close_client("replaced")
        client.setblocking(False)
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.client = client
        self.loop.watch(client, self._readable)
        self.link.event("connected", peer=f"{peer[0]}:{peer[1]}")

    def _readable(self):
        try:
            data = self.client.recv(READ_SIZE)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            self._close_client("closed by the program")
            return
        self.link.received(data)

    def _close_client(self, reason: str):
        self.loop.unwatch(self.client)
        try:
            self.client.close()
        finally:
            self.client = None
            self.link.peer_lost()
            self.link.event("disconnected", reason=reason)

    def write(self, data: bytes):
        if self.client is None:
            return None
        try:
            return self.client.send(data)
        except BlockingIOError:
            return 0
        except OSError:
            self._close_client("write failed")
            return None

    def program_setting(self):
        return None

    def drop(self):
        if self.client is not None:
            try:
                self.client.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self._close_client("dropped by the device")

    def close_connection(self, reset: bool):
        """Ends the program's connection (a reset: SO_LINGER 0, so the
        system sends RST); the port keeps listening for the next one."""
        if self.client is None:
            raise ValueError("no connection to close")
        if reset:
            self.client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        else:
            try:
                self.client.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self._close_client("reset by the device" if reset else "closed by the device")

    def unplug(self):
        self.close()

    def close(self):
        if self.client is not None:
            self.loop.unwatch(self.client)
            self.client.close()
            self.client = None
        self.loop.unwatch(self.server)
        self.server.close()


def _die_with_parent():
    # In the socat child: end it when the simulator ends, however it ends.
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class PtyTransport:
    """socat joins two ptys: the program opens DIR/dev, the simulator DIR/sim.
    A second descriptor of DIR/dev, never read, tells which settings the
    program has put on its end."""

    def __init__(self, loop, link, folder: str, start_timeout: float = 5.0):
        self.loop = loop
        self.link = link
        self.folder = os.path.abspath(folder)
        os.makedirs(self.folder, exist_ok=True)
        self.dev_path = os.path.join(self.folder, "dev")
        self.sim_path = os.path.join(self.folder, "sim")
        for path in (self.dev_path, self.sim_path):
            if os.path.lexists(path):
                raise RuntimeError(f"{path} exists already: another simulator may be using {self.folder}")
        self.start_timeout = start_timeout
        self.sim_fd = self.dev_fd = None
        self._bring_up()

    def _bring_up(self):
        """Starts socat and opens both descriptors of the new pair."""
        self._log = open(os.path.join(self.folder, "socat.log"), "ab")
        self.socat = subprocess.Popen(
            ["socat", "-d", "-d",
             f"pty,raw,echo=0,link={self.dev_path}", f"pty,raw,echo=0,link={self.sim_path}"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self._log,
            preexec_fn=_die_with_parent)
        deadline = time.monotonic() + self.start_timeout
        while not (os.path.exists(self.dev_path) and os.path.exists(self.sim_path)):
            if self.socat.poll() is not None or time.monotonic() > deadline:
                self._end_socat()
                raise RuntimeError(f"socat did not make {self.dev_path} and {self.sim_path}")
            time.sleep(0.005)
        self.sim_fd = os.open(self.sim_path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.sim_fd)
        self.dev_fd = os.open(self.dev_path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        self.loop.watch(self.sim_fd, self._readable)

    def describe(self) -> dict:
        return {"transport": "pty", "path": self.dev_path, "address": self.dev_path,
                "sim": self.sim_path, "socat_pid": self.socat.pid}

    def _readable(self):
        try:
            data = os.read(self.sim_fd, READ_SIZE)
        except BlockingIOError:
            return
        except OSError as e:
            if e.errno != errno.EIO:
                raise
            data = b""
        if not data:
            # socat went away under us: the line is gone.
            self.link.event("socat-ended", returncode=self.socat.poll())
            self.link.unplug()
            return
        self.link.received(data)

    def write(self, data: bytes):
        try:
            return os.write(self.sim_fd, data)
        except BlockingIOError:
            return 0
        except OSError:
            return None

    def program_setting(self):
        try:
            return seen_setting(self.dev_fd)
        except (OSError, termios.error):
            return None

    def drop(self):
        # A serial line has no connection to close short of pulling the cable.
        self.link.unplug()

    def close_connection(self, reset: bool):
        """The line hangs up under the program (as an adapter pulled and put
        back): this socat ends, and a new pair comes up at the same path,
        with the device behind it as it was."""
        if reset:
            raise ValueError("a serial line has no reset: close it")
        self.close()
        self._bring_up()
        self.link.event("line-up", path=self.dev_path, socat_pid=self.socat.pid)

    def unplug(self):
        self.close()

    def close(self):
        if self.sim_fd is not None:
            self.loop.unwatch(self.sim_fd)
        self._end_socat()
        for fd in (self.sim_fd, self.dev_fd):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.sim_fd = self.dev_fd = None

    def _end_socat(self):
        if self.socat.poll() is None:
            self.socat.terminate()
            try:
                self.socat.wait(timeout=2)
            except subprocess.TimeoutExpired:
                self.socat.kill()
                self.socat.wait()
        self._log.close()
        for path in (self.dev_path, self.sim_path):
            # socat removes its links; a killed one may leave them behind.
            if os.path.islink(path):
                os.unlink(path)
