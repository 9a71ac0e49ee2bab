"""Serial line settings: the device's own, and those the program set on its end.

A pty carries bytes whatever its settings say, so the simulator compares the
settings itself and answers a mismatch the way a real line would: with bytes
that make no sense to the receiver.

Only the baud and the stop bits can be compared. A Linux pty forces every
frame to 8 data bits without parity (the kernel clears CSIZE and PARENB on
each change), and the parity sense flags it does keep are not reliable
either, since a serial-port library may leave them set when it switches
parity off. So the settings "seen" on a pty are the baud and the stop bits,
written with "*" for what cannot be known: "9600,**2".

A test that wants a real line's frames declares them (Link.declare_frame):
each frame the program asks its port for, which the pty cannot carry. The
settings seen are then the pty's baud with the declared frame.
"""

import fcntl
import re
import struct
import termios
from collections import namedtuple

# termios speed constants to baud numbers, for every B<n> this platform has.
_SPEEDS = {getattr(termios, name): int(name[1:])
           for name in dir(termios) if re.fullmatch(r"B\d+", name)}
# Linux's TCGETS2: the termios2 record, whose c_ospeed holds any baud as a number.
_TCGETS2 = 0x802C542A
_TERMIOS2 = struct.Struct("4I B 19s 2I")


class LineSetting(namedtuple("LineSetting", "baud bits parity stop", defaults=(8, "N", 1))):
    """The device's own settings; parity is N, E, O, M or S."""
    __slots__ = ()

    @property
    def frame(self) -> str:
        return f"{self.bits}{self.parity}{self.stop}"

    def __str__(self) -> str:
        return f"{self.baud},{self.frame}"


class SeenSetting(namedtuple("SeenSetting", "baud stop")):
    """What a pty tells of the settings the program put on its end."""
    __slots__ = ()

    @property
    def frame(self) -> str:
        return f"**{self.stop}"

    def __str__(self) -> str:
        return f"{self.baud},{self.frame}"

    def matches(self, own: LineSetting) -> bool:
        return self.baud == own.baud and self.stop == own.stop

    def as_event(self) -> dict:
        return {"baud": self.baud, "stop": self.stop, "frame": self.frame, "setting": str(self)}


class FramedSetting(namedtuple("FramedSetting", "baud bits parity stop tty")):
    """The pty's baud with a frame the test declared for the program's end
    (see Link.declare_frame): what a real line would carry where a pty
    keeps only the baud. tty is what the pty itself shows."""
    __slots__ = ()

    @property
    def frame(self) -> str:
        return f"{self.bits}{self.parity}{self.stop}"

    def __str__(self) -> str:
        return f"{self.baud},{self.frame}"

    def matches(self, own: LineSetting) -> bool:
        return (self.baud, self.bits, self.parity, self.stop) == tuple(own)

    def as_event(self) -> dict:
        return {"baud": self.baud, "stop": self.stop, "bits": self.bits, "parity": self.parity,
                "frame": self.frame, "setting": str(self), "tty": str(self.tty)}


DEFAULT_LINE = LineSetting(57600)


def parse_line(text: str) -> LineSetting:
    """"9600,7O2" (also "9600,7,O,2" and "9600" alone) to a setting."""
    m = re.fullmatch(r"\s*(\d+)\s*(?:,\s*([5-8])\s*,?\s*([NEOMSneoms])\s*,?\s*([12])\s*)?", text)
    if not m:
        raise ValueError(f"not a line setting: {text!r} (expected e.g. 9600,7O2)")
    if m.group(2) is None:
        return LineSetting(int(m.group(1)))
    return LineSetting(int(m.group(1)), int(m.group(2)), m.group(3).upper(), int(m.group(4)))


def parse_frame(text: str):
    """"7O2" to (7, "O", 2)."""
    m = re.fullmatch(r"\s*([5-8])\s*,?\s*([NEOMSneoms])\s*,?\s*([12])\s*", text)
    if not m:
        raise ValueError(f"not a frame: {text!r} (expected e.g. 7O2)")
    return int(m.group(1)), m.group(2).upper(), int(m.group(3))


def seen_setting(fd: int) -> SeenSetting:
    """The settings of the tty behind fd (baud 0 when it cannot be told)."""
    try:
        fields = _TERMIOS2.unpack(fcntl.ioctl(fd, _TCGETS2, bytes(_TERMIOS2.size)))
        cflag, baud = fields[2], fields[7]
    except OSError:
        attrs = termios.tcgetattr(fd)
        cflag, baud = attrs[2], _SPEEDS.get(attrs[5], 0)
    return SeenSetting(baud, 2 if cflag & termios.CSTOPB else 1)


# Bytes a receiver at the wrong settings makes of a transmission: the upper
# half and control bytes, but none that frame a reply in any family (STX, ETX,
# ACK, BS, TAB, LF, CR, NAK, CAN), none that a tty may take for flow control
# (XON, XOFF), and no printable text, so no terminator can ever form.
_EXCLUDED = {0x02, 0x03, 0x06, 0x08, 0x09, 0x0A, 0x0D, 0x11, 0x13, 0x15, 0x18}
GARBAGE_BYTES = bytes([b for b in range(0x20) if b not in _EXCLUDED] + [0x7F] + list(range(0x80, 0x100)))


class GarbageSource:
    """Deterministic noise: the same run of calls gives the same bytes."""

    def __init__(self):
        self._state = 0x2F

    def take(self, count: int) -> bytes:
        out = bytearray()
        for _ in range(max(1, count)):
            self._state = (self._state * 37 + 11) % 251
            out.append(GARBAGE_BYTES[self._state % len(GARBAGE_BYTES)])
        return bytes(out)
