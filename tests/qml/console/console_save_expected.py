#!/usr/bin/env python3
"""The bytes a saved console text must hold, worked out apart from the
program: reads {"start": ms since 1970, "maxVerbosity": n, "timestamps":
bool, "entries": [{"time": ms after start, "verbosity": n, "text": s}]} as
JSON on standard input and writes the file's bytes to standard output. Local
time is the process's (TZ)."""
import json
import sys
import time


def main():
    spec = json.load(sys.stdin)
    out = bytearray()
    for entry in spec["entries"]:
        if entry["verbosity"] > spec["maxVerbosity"]:
            continue
        line = ""
        if spec["timestamps"]:
            seconds = (spec["start"] + entry["time"]) // 1000
            line = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(seconds)) + " | "
        line += entry["text"]
        out += line.encode("utf-8") + b"\r\n"
    sys.stdout.buffer.write(bytes(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
