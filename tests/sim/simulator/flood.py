"""A stream of numbered text lines for the terminal personality, at a steady
byte rate or as fast as the line takes them; used to load the program's
terminal the way a chatty unit does."""

# The pieces the stream goes out in: small enough that a transport taking
# only part of one never copies much, and one piece a tick when paced.
PIECE_BYTES = 65536
TICK_S = 0.01
# How often an unpaced flood looks whether the line took its last piece.
DRAIN_POLL_S = 0.001
# "flood 00000000" and the line end.
MIN_WIDTH = 16


def line_form(width: int) -> bytes:
    """The %-form of a flood line `width` bytes long, CR LF included."""
    fill = width - MIN_WIDTH
    return b"flood %08d" + (b" " + b"x" * (fill - 1) if fill > 0 else b"") + b"\r\n"


class Flood:
    """`lines` lines "flood 00000000 xxx...", each `width` bytes; `rate`
    bytes a second, or as fast as the line takes them when 0. The event
    "flooded" (lines, bytes) follows once the line has taken the last byte."""

    def __init__(self, link, lines: int, width: int, rate: float):
        if lines < 1:
            raise ValueError("lines must be at least 1")
        if width < MIN_WIDTH:
            raise ValueError(f"width must be at least {MIN_WIDTH}")
        self.link = link
        self.lines = lines
        self.form = line_form(width)
        self.total = lines * width
        self.step = PIECE_BYTES if rate <= 0 else max(1, int(rate * TICK_S))
        self.paced = rate > 0
        self.next_line = 0
        self.buffered = b""
        self.start = link.now()
        self.ticks = 0
        self.timer = None

    def begin(self):
        self._tick()

    def cancel(self):
        self.link.cancel(self.timer)
        self.timer = None

    def _send_piece(self) -> bool:
        """Queues the next piece; False once the last has been queued."""
        want = self.step - len(self.buffered)
        count = min(self.lines - self.next_line, want // len(self.form) + 1) if want > 0 else 0
        made = b"".join(self.form % i for i in range(self.next_line, self.next_line + count))
        self.next_line += count
        data = self.buffered + made
        self.link.unsolicited(data[:self.step])
        self.buffered = data[self.step:]
        return bool(self.buffered) or self.next_line < self.lines

    def _tick(self):
        self.timer = None
        if not self.paced and self.link.queued() > 1:
            # One piece ahead of the line is enough to keep it busy.
            self.timer = self.link.after(DRAIN_POLL_S, self._tick)
            return
        if not self._send_piece():
            self._drain()
            return
        if not self.paced:
            self.timer = self.link.after(0, self._tick)
            return
        # Due times from the start, so that the rate does not drift.
        self.ticks += 1
        due = self.start + self.ticks * TICK_S
        self.timer = self.link.after(max(0.0, due - self.link.now()), self._tick)

    def _drain(self):
        self.timer = None
        if self.link.queued():
            self.timer = self.link.after(DRAIN_POLL_S, self._drain)
            return
        self.link.event("flooded", lines=self.lines, bytes=self.total)
