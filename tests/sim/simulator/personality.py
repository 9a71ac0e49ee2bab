"""What every device family has in common.

A family is a Personality subclass in a module of its own. It lists
- DEFAULTS: the values a test may set (identity texts, modes), by name;
- PRESETS: named sets of DEFAULTS overrides for typical units;
- VALUE_PREFIXES: names that take any suffix ("secret." + level, ...);
- SCENARIOS: its own fault scenarios, beside the generic ones;
- COMMANDS: a CommandTable of the requests it answers.
It receives bytes in receive() and answers through self.link (reply, echo,
unsolicited, event).
"""


class CommandTable:
    """Request handlers by name. A subclass that wants more requests makes
    its own table from its parent's: CommandTable(Parent.COMMANDS)."""

    def __init__(self, parent=None):
        self._handlers = dict(parent._handlers) if parent is not None else {}

    def __call__(self, *names):
        def register(handler):
            for name in names:
                self._handlers[name] = handler
            return handler
        return register

    def get(self, name):
        return self._handlers.get(name)

    def longest_prefix(self, text: str):
        """(name, handler) of the longest registered name that text begins with."""
        for end in range(len(text), 0, -1):
            handler = self._handlers.get(text[:end])
            if handler is not None:
                return text[:end], handler
        return None, None

    def names(self):
        return sorted(self._handlers)


_TRUE = {"1", "on", "true", "yes"}
_FALSE = {"0", "off", "false", "no"}


def coerce(value, like):
    """value (from JSON or a command line) as the type of the default `like`."""
    if isinstance(like, bool):
        if isinstance(value, bool):
            return value
        text = str(value).strip().lower()
        if text in _TRUE:
            return True
        if text in _FALSE:
            return False
        raise ValueError(f"{value!r} is not on or off")
    if isinstance(like, int):
        return int(value)
    if isinstance(like, float):
        return float(value)
    return value if isinstance(value, str) else str(value)


class Personality:
    NAME = ""
    DEFAULTS = {}
    PRESETS = {}
    VALUE_PREFIXES = ()
    SCENARIOS = {}
    COMMANDS = CommandTable()

    def __init__(self, link, preset=None, values=None):
        self.link = link
        self.start_values = dict(values or {})
        self.load_preset(preset)

    def load_preset(self, preset, values=None):
        """A fresh unit of that preset (None: the defaults) in power-on state:
        the preset's values, the start-up values over them, then values."""
        if preset is not None and preset not in self.PRESETS:
            raise ValueError(f"{self.NAME} has no preset {preset!r}; presets: {', '.join(sorted(self.PRESETS))}")
        previous = getattr(self, "values", None)
        self.values = dict(self.DEFAULTS)
        self.values.update(self.PRESETS.get(preset, {}))
        try:
            for key, value in {**self.start_values, **(values or {})}.items():
                self._store(key, value)
        except (KeyError, ValueError):
            self.values = previous
            raise
        self.preset = preset
        self.reset()

    # ---- values -------------------------------------------------------

    def set_value(self, key: str, value):
        missing = object()
        old = self.values.get(key, missing)
        self._store(key, value)
        try:
            self.value_changed(key)
        except (ValueError, IndexError):
            if old is missing:
                del self.values[key]
            else:
                self.values[key] = old
            raise ValueError(f"{key}: {value!r} does not fit") from None

    def _store(self, key: str, value):
        if key in self.DEFAULTS:
            self.values[key] = coerce(value, self.DEFAULTS[key])
        elif any(key.startswith(prefix) and len(key) > len(prefix) for prefix in self.VALUE_PREFIXES):
            self.values[key] = value if isinstance(value, str) else str(value)
        else:
            raise KeyError(f"{self.NAME} has no value {key!r}")

    def get_value(self, key: str):
        if key in self.values:
            return self.values[key]
        return self.state().get(key)

    def prefixed(self, prefix: str) -> dict:
        """The values named prefix + suffix, by suffix."""
        return {k[len(prefix):]: v for k, v in self.values.items() if k.startswith(prefix)}

    # ---- hooks a family overrides --------------------------------------

    def reset(self):
        """Power-on state (also at construction)."""

    def power_on(self):
        """What the device sends when it comes up after a reset."""

    def value_changed(self, key: str):
        pass

    def state(self) -> dict:
        """Run-time state worth reporting (beside the values)."""
        return {}

    def receive(self, data: bytes):
        raise NotImplementedError

    def scenario_changed(self, name: str, on: bool, number):
        pass

    def chatter_text(self, count: int) -> bytes:
        """One unsolicited line for the chatter scenario."""
        return f"chatter {count}\r\n".encode()

    def announcement(self, text: str) -> bytes:
        """text framed as this family's unsolicited message."""
        return text.encode("latin-1") + b"\r\n"

    def announce(self, text: str, where: str):
        """Sends an announcement now; families that can place one around
        or inside their next reply override this."""
        if where != "now":
            raise ValueError(f"{self.NAME} announcements go out only 'now'")
        self.link.unsolicited(self.announcement(text))

    def control(self, message: dict) -> bool:
        """A control line the generic layer does not know; True when handled."""
        return False

    def xmodem_finished(self, outcome: dict):
        pass

    # ---- helpers ------------------------------------------------------

    def request_event(self, text, **fields):
        self.link.event("request", personality=self.NAME, text=text, **fields)


class LineAssembler:
    """Splits a byte stream into lines at LF, or at CR, or at either; a CR LF
    pair ends one line. Lines come without their end."""

    def __init__(self, ends=b"\n", limit=4096):
        self.ends = ends
        self.limit = limit
        self.buffer = bytearray()
        self._after_cr = False

    def clear(self):
        self.buffer.clear()
        self._after_cr = False

    def feed(self, byte: int):
        """The completed line, or None."""
        after_cr, self._after_cr = self._after_cr, byte == 0x0D
        if byte == 0x0A and after_cr and b"\r" in self.ends:
            return None  # the LF of a CR LF whose CR ended the line
        if byte in self.ends:
            line = bytes(self.buffer).rstrip(b"\r")
            self.buffer.clear()
            return line
        self.buffer.append(byte)
        if len(self.buffer) > self.limit:
            self.buffer.clear()
        return None
