"""A plain terminal: takes whatever comes, echoes it when asked to, and sends
bursts of text a test scripts through control lines."""

from .control import payload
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

    def state(self):
        return {"received": self.received}

    def receive(self, data: bytes):
        self.received += len(data)
        if self.values["echo"]:
            self.link.echo(data)

    def control(self, message):
        """{"cmd": "burst", "data" or "hex": bytes, "count": N, "interval": MS}"""
        if message.get("cmd") != "burst":
            return False
        data = payload(message)
        count = int(message.get("count", 1))
        interval = float(message.get("interval", 0)) / 1000.0
        for i in range(count):
            self.link.after(i * interval, lambda: self.link.unsolicited(data))
        return True

