#!/usr/bin/env python3
"""Runs osc-lua in a device session: the raw terminal (hint 16) on a TCP peer
this test plays. The script runs once the port is connected: a command
reaches the peer, and a blocking read returns what the peer sent."""

import os
import socket
import subprocess
import sys
import tempfile
import threading


class Peer:
    """A listener that accepts one connection, sends a greeting and keeps
    what it receives until the other side closes."""

    def __init__(self, greeting):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.server.settimeout(30)
        self.greeting = greeting
        self.received = b""
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def address(self):
        return "127.0.0.1:%d" % self.server.getsockname()[1]

    def serve(self):
        try:
            conn, _ = self.server.accept()
        except OSError:
            return
        with conn:
            conn.settimeout(30)
            conn.sendall(self.greeting)
            while True:
                try:
                    data = conn.recv(4096)
                except OSError:
                    break
                if not data:
                    break
                self.received += data

    def finish(self):
        self.thread.join(10)
        self.server.close()
        return self.received


def main():
    osc_lua = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, XDG_CONFIG_HOME=home, HOME=home)
        cases = [
            # (code, greeting, a line it must print, what the peer must get)
            ("device:metaCmd('terminal:blockingRead', 4, 10000)", b"pong", "'pong'", b""),
            ("device:cmd('hi there')", b"", "8", b"hi there"),
            ("Device():isConnected()", b"", "true", b""),
        ]
        for code, greeting, line, sent in cases:
            peer = Peer(greeting)
            run = subprocess.run([osc_lua, "--port", peer.address(), "--hint", "16", "--timeout", "30", "-e", code],
                                 capture_output=True, text=True, env=env, timeout=90)
            received = peer.finish()
            out = run.stdout.splitlines()
            if run.returncode != 0:
                failures.append("%s: exit %d (%s)" % (code, run.returncode, run.stderr))
            if line not in out:
                failures.append("%s: %r not among %r" % (code, line, out))
            if sent and received != sent:
                failures.append("%s: the peer got %r, expected %r" % (code, received, sent))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
