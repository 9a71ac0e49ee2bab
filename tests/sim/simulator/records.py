"""What the simulator tells the test: the event stream and the byte transcript."""

import json
import time


def latin1(data: bytes) -> str:
    """Bytes as a JSON-safe text whose code points are the byte values."""
    return data.decode("latin-1")


class Events:
    """JSON objects, one a line, on stdout; every line flushed at once."""

    def __init__(self, stream):
        self._stream = stream

    def emit(self, name: str, **fields):
        record = {"event": name}
        record.update(fields)
        try:
            self._stream.write(json.dumps(record) + "\n")
            self._stream.flush()
        except (BrokenPipeError, ValueError):
            # The reader went away; the device keeps running until stopped.
            pass


class Transcript:
    """Every byte in ("rx") and out ("tx"), a JSON line per chunk with the
    seconds since the simulator started (and, for what a pty received, the
    line settings it came at)."""

    def __init__(self, path, start: float):
        self._start = start
        self._file = open(path, "w", encoding="ascii") if path else None

    def record(self, direction: str, data: bytes, **fields):
        """fields: more of the chunk, such as the line settings it came at."""
        if self._file is None or not data:
            return
        record = {"t": round(time.monotonic() - self._start, 6), "dir": direction, "data": latin1(data)}
        record.update(fields)
        line = json.dumps(record)
        self._file.write(line + "\n")
        self._file.flush()

    def close(self):
        if self._file is not None:
            self._file.close()
            self._file = None
