"""An XMODEM receiver: checksum or CRC-16, 128- and 1024-byte blocks.

It asks the sender to start with "C" (CRC-16) or NAK (checksum), repeated
every second until a block arrives, and stores the image it received (pad
bytes included) when the sender ends with EOT. A lone STX, the probe some
senders use to learn whether 1024-byte blocks are welcome, is answered as
the test chooses: not at all, with ACK (the block then counts as
acknowledged) or with "C" (ask for 128-byte blocks with CRC-16).
"""

from .checks import crc16_xmodem, sum8

SOH, STX, EOT, ACK, NAK, CAN = 0x01, 0x02, 0x04, 0x06, 0x15, 0x18
C = 0x43

START_INTERVAL_S = 1.0
START_TRIES = 60
LONE_STX_WAIT_S = 0.1
BLOCK_TIMEOUT_S = 1.0
HOLD_POLL_S = 0.02
LONE_STX_ANSWERS = ("silent", "ack", "c")


class XModemReceiver:
    def __init__(self, link, path: str, start: str = "C", lone_stx: str = "silent"):
        if start.upper() not in ("C", "NAK"):
            raise ValueError(f"start must be C or NAK, not {start!r}")
        if lone_stx.lower() not in LONE_STX_ANSWERS:
            raise ValueError(f"lone_stx must be one of {', '.join(LONE_STX_ANSWERS)}, not {lone_stx!r}")
        self.link = link
        self.path = path
        self.crc = start.upper() == "C"
        self.lone_stx = lone_stx.lower()
        self.buffer = bytearray()
        self.image = bytearray()
        self.expected = 1
        self.blocks = 0
        self.naks = 0
        self.receiving = False
        self.acked_by_probe = False
        self._start_tries = 0
        self._timer = None
        self._lone_timer = None
        self._hold_timer = None
        self._done = False

    # ---- life cycle ---------------------------------------------------

    def start(self):
        self.link.event("xmodem", state="waiting", mode="crc" if self.crc else "checksum", path=self.path)
        self._ask_to_start()

    def _ask_to_start(self):
        self._timer = None
        if self.receiving or self._done:
            return
        if self._start_tries >= START_TRIES:
            self._finish("timeout")
            return
        self._start_tries += 1
        self.link.control_bytes(bytes([C if self.crc else NAK]))
        self._timer = self.link.after(START_INTERVAL_S, self._ask_to_start)

    def abandon(self):
        self._cancel_timers()
        self._done = True

    def _finish(self, state: str):
        self._cancel_timers()
        self._done = True
        outcome = {"state": state, "path": self.path, "size": len(self.image), "blocks": self.blocks,
                   "naks": self.naks}
        if state == "done":
            with open(self.path, "wb") as f:
                f.write(self.image)
        self.link.event("xmodem", **outcome)
        self.link.xmodem_finished(self, outcome)

    def _cancel_timers(self):
        self.link.cancel(self._timer)
        self.link.cancel(self._lone_timer)
        self.link.cancel(self._hold_timer)
        self._timer = self._lone_timer = self._hold_timer = None

    # ---- receiving ----------------------------------------------------

    def feed(self, data: bytes):
        self.buffer += data
        while self.buffer and not self._done:
            head = self.buffer[0]
            if head == EOT:
                del self.buffer[:1]
                self.link.control_bytes(bytes([ACK]))
                self._finish("done")
                return
            if head == CAN:
                # Acknowledged, so that a sender's cancel sequence ends at once.
                self.link.control_bytes(bytes([ACK]))
                self._finish("cancelled")
                return
            if head not in (SOH, STX):
                del self.buffer[:1]  # line noise between blocks
                continue
            if not self.receiving:
                self.receiving = True
                self.link.cancel(self._timer)
                self._timer = None
            if len(self.buffer) == 1 and head == STX and not self.blocks:
                self.link.cancel(self._lone_timer)
                self._lone_timer = self.link.after(LONE_STX_WAIT_S, self._lone_stx)
            size = 3 + (1024 if head == STX else 128) + (2 if self.crc else 1)
            if len(self.buffer) < size:
                self._restart_block_timer()
                return
            block = bytes(self.buffer[:size])
            del self.buffer[:size]
            self._block(block)

    def _restart_block_timer(self):
        self.link.cancel(self._timer)
        self._timer = self.link.after(BLOCK_TIMEOUT_S, self._block_timed_out)

    def _block_timed_out(self):
        self._timer = None
        if self.buffer and not self._done:
            self.buffer.clear()
            self._nak()

    def _lone_stx(self):
        self._lone_timer = None
        if bytes(self.buffer) != bytes([STX]) or self._done:
            return
        self.link.event("xmodem", state="lone-stx", answer=self.lone_stx)
        if self.lone_stx == "ack":
            self.acked_by_probe = True
            self.link.control_bytes(bytes([ACK]))
        elif self.lone_stx == "c":
            self.buffer.clear()
            self.link.cancel(self._timer)
            self._timer = None
            self.crc = True
            self.link.control_bytes(bytes([C]))

    def _block(self, block: bytes):
        self.link.cancel(self._timer)
        self._timer = None
        number, complement, data = block[1], block[2], block[3:-2 if self.crc else -1]
        trailer = block[len(data) + 3:]
        if self.crc:
            good = int.from_bytes(trailer, "big") == crc16_xmodem(data)
        else:
            good = trailer[0] == sum8(data)
        probe_acked, self.acked_by_probe = self.acked_by_probe, False
        if number + complement != 0xFF or not good:
            self._nak()
            return
        if number == self.expected & 0xFF:
            self.image += data
            self.blocks += 1
            self.expected += 1
            if probe_acked:
                pass
            elif self._holding():
                self.link.event("xmodem", state="held", blocks=self.blocks)
                self._wait_for_release()
            else:
                self.link.control_bytes(bytes([ACK]))
        elif number == (self.expected - 1) & 0xFF:
            if self._hold_timer is None:
                self.link.control_bytes(bytes([ACK]))  # a repeat of the block we have
        else:
            self.link.control_bytes(bytes([CAN, CAN]))
            self._finish("out-of-sequence")

    def _holding(self) -> bool:
        hold = self.link.xmodem_hold
        return 0 < hold <= self.blocks

    def _wait_for_release(self):
        """The block's acknowledgement waits until the hold is lifted; the
        sender's repeats of it meanwhile go unanswered."""
        if self._holding():
            self._hold_timer = self.link.after(HOLD_POLL_S, self._wait_for_release)
            return
        self._hold_timer = None
        self.link.event("xmodem", state="released", blocks=self.blocks)
        self.link.control_bytes(bytes([ACK]))

    def _nak(self):
        self.naks += 1
        self.link.control_bytes(bytes([NAK]))
