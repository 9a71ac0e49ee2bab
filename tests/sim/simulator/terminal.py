"""A plain terminal: takes whatever comes, echoes it when asked to, and sends
bursts of text a test scripts through control lines, or a flood of numbered
lines."""

from .control import payload
from .flood import Flood
from .personality import Personality


class Terminal(Personality):
    NAME = "terminal"
    DEFAULTS = {
        "echo": False,
    }
    PRESETS = {
        "echo": {"echo": True},
    }

    def reset(self):
        self.received = 0
        self.bursts = []
        if getattr(self, "flood", None) is not None:
            self.flood.cancel()
        self.flood = None

    def state(self):
        return {"received": self.received}

    def receive(self, data: bytes):
        self.received += len(data)
        if self.values["echo"]:
            self.link.echo(data)

    def control(self, message):
        """{"cmd": "burst", "data" or "hex": bytes, "count": N, "interval": MS}
        {"cmd": "flood", "lines": N, "width": BYTES, "rate": BYTES_PER_S}"""
        if message.get("cmd") == "flood":
            if self.flood is not None:
                self.flood.cancel()
            self.flood = Flood(self.link, int(message.get("lines", 1)), int(message.get("width", 80)),
                               float(message.get("rate", 0)))
            self.flood.begin()
            return True
        if message.get("cmd") != "burst":
            return False
        data = payload(message)
        count = int(message.get("count", 1))
        interval = float(message.get("interval", 0)) / 1000.0
        for i in range(count):
            self.link.after(i * interval, lambda: self.link.unsolicited(data))
        return True

