#!/usr/bin/env python3
"""Runs devcli on a table of cases and checks its exit status and output:
connects that fail (a closed port, a line that answers garbage) in text and
JSON form, and command lines that do not read."""

import json
import socket
import subprocess
import sys
import threading


def garbage_listener():
    """A TCP listener on 127.0.0.1 that answers every probe with bytes no
    device family sends; returns its address."""
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(4)

    def serve():
        while True:
            peer, _ = server.accept()

            def answer(peer=peer):
                try:
                    while peer.recv(512):
                        peer.sendall(b"\xff\xfe\x01")
                except OSError:
                    pass
            threading.Thread(target=answer, daemon=True).start()
    threading.Thread(target=serve, daemon=True).start()
    return "127.0.0.1:%d" % server.getsockname()[1]


def json_lines(out):
    return [json.loads(line) for line in out.splitlines()]


def main():
    devcli = sys.argv[1]
    garbage = garbage_listener()
    closed = ["--address", "127.0.0.1:1"]
    # (arguments, exit status, check of standard output, check of standard error)
    cases = [
        (closed + ["--hint", "47"], 1, lambda out: "Connect failed" in out, None),
        (closed + ["--json", "--command", "ver"], 1,
         lambda out: json_lines(out) == [{"state": "Connecting..."}, {"disconnected": True},
                                         {"state": "Disconnected"}, {"stateError": "Connect failed"}], None),
        (["--address", garbage, "--hint", "47", "--json"], 1,
         lambda out: json_lines(out)[-1] == {"stateError": "No device detected"}
         and json_lines(out)[:2] == [{"state": "Connecting..."}, {"state": "Detecting..."}], None),
        ([], 2, lambda out: out == "", lambda err: "--address is required" in err and "usage: devcli" in err),
        (closed + ["--hint", "x"], 2, None, lambda err: "--hint" in err),
        (closed + ["--set", "Freq"], 2, None, lambda err: "--set" in err),
        (closed + ["--set", "Freq=[1,"], 2, None, lambda err: "--set" in err),
        (closed + ["--meta", "x=nope"], 2, None, lambda err: "--meta" in err),
        (closed + ["--timeout", "-1"], 2, None, lambda err: "--timeout" in err),
        (closed + ["--command"], 2, None, lambda err: "--command needs a value" in err),
        (closed + ["--frobnicate"], 2, None, lambda err: "unknown argument" in err),
    ]
    failures = 0
    for arguments, status, check_out, check_err in cases:
        run = subprocess.run([devcli] + arguments, capture_output=True, text=True, timeout=60)
        ok = run.returncode == status
        ok = ok and (check_out is None or check_out(run.stdout))
        ok = ok and (check_err is None or check_err(run.stderr))
        if not ok:
            failures += 1
            print("FAIL devcli %s: status %d\n--- stdout\n%s--- stderr\n%s"
                  % (" ".join(arguments), run.returncode, run.stdout, run.stderr))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
