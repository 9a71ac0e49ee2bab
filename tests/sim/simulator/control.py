"""Control lines: one JSON object a line on stdin, {"cmd": ..., ...}.

Every line is answered on the event stream: {"event": "ok", "cmd": ...}
when it was carried out (with the line's "id" when it had one), or
{"event": "error", "message": ..., "line": ...} when not. README.md lists
the commands.
"""

import json
import traceback

from .lineconf import parse_frame, parse_line
from .xmodem import XModemReceiver


class Stop(Exception):
    """Ends the simulator's loop."""


def payload(message: dict) -> bytes:
    """The bytes of a control line: "hex" digits, or "data" as a text whose
    code points are the byte values."""
    if "hex" in message:
        return bytes.fromhex(message["hex"])
    if "data" in message:
        return message["data"].encode("latin-1")
    raise ValueError('expected "data" or "hex"')


class Control:
    def __init__(self, link, personality):
        self.link = link
        self.personality = personality
        self._partial = b""
        self.handlers = {
            "stop": self._stop,
            "sync": lambda m: None,  # only its answer matters: everything before it is done
            "unplug": lambda m: self.link.unplug(),
            "reset": lambda m: self.link.reset(),
            "scenario": self._scenario,
            "set": self._set,
            "preset": lambda m: self.personality.load_preset(m.get("name"), m.get("values")),
            "get": self._get,
            "state": self._state,
            "inject": lambda m: self.link.inject(payload(m)),
            "stale": lambda m: self.link.take_in(payload(m)),
            "close": lambda m: self.link.close_connection(str(m.get("how", "close"))),
            "die": lambda m: self.link.die(),
            "announce": lambda m: self.personality.announce(str(m["text"]), m.get("where", "now")),
            "line": self._line,
            "xmodem": self._xmodem,
            "xmodem-hold": self._xmodem_hold,
        }

    def feed(self, data: bytes):
        """Bytes from stdin; complete lines are carried out."""
        self._partial += data
        *lines, self._partial = self._partial.split(b"\n")
        for raw in lines:
            if raw.strip():
                self.handle(raw.decode("utf-8", "replace"))

    def handle(self, raw: str):
        try:
            message = json.loads(raw)
            if not isinstance(message, dict) or not isinstance(message.get("cmd"), str):
                raise ValueError('a control line is a JSON object with a "cmd" text')
        except ValueError as e:
            self.link.event("error", message=f"malformed control line: {e}", line=raw)
            return
        command = message["cmd"]
        handler = self.handlers.get(command)
        extra = {"id": message["id"]} if "id" in message else {}
        try:
            if handler is not None:
                handler(message)
            elif not self.personality.control(message):
                raise ValueError(f"unknown command {command!r}")
        except Stop:
            raise
        except (KeyError, ValueError, TypeError, OSError) as e:
            text = e.args[0] if isinstance(e, KeyError) and e.args else str(e)
            self.link.event("error", message=f"{command}: {text}", line=raw, **extra)
            return
        except Exception as e:  # a fault of the simulator itself: report it, keep serving
            self.link.event("error", message=f"{command}: internal: {type(e).__name__}: {e}", line=raw,
                            traceback=traceback.format_exc(), **extra)
            return
        if self.link.loop.running:
            self.link.event("ok", cmd=command, **extra)

    def _stop(self, message):
        raise Stop()

    def _scenario(self, message):
        name = str(message["name"])
        for_ms = message.get("for")
        if for_ms is not None and (isinstance(for_ms, bool) or not isinstance(for_ms, (int, float))):
            raise ValueError("for: a number of ms")
        if name == "none":
            if for_ms is not None:
                raise ValueError("for: a number of ms, for a scenario switched on")
            self.link.clear_scenarios()
        else:
            self.link.set_scenario(name, bool(message.get("on", True)), for_ms)

    def _set(self, message):
        values = message.get("values")
        if values is None:
            values = {message["key"]: message["value"]}
        for key, value in values.items():
            self.personality.set_value(key, value)

    def _get(self, message):
        key = message["key"]
        self.link.event("value", key=key, value=self.personality.get_value(key))

    def _state(self, message):
        self.link.event("state", personality=self.personality.NAME, preset=self.personality.preset,
                        values=self.personality.values, state=self.personality.state(),
                        scenarios=self.link.active_scenarios(), line=str(self.link.line),
                        mismatch=self.link.mismatch, xmodem=self.link.xmodem is not None)

    def _line(self, message):
        setting = parse_line(str(message["setting"])) if "setting" in message else None
        if "frame" in message:
            # Checked before anything changes: a refused line changes nothing.
            frame = parse_frame(str(message["frame"])) if message["frame"] else None
        self.link.set_line(setting, message.get("mismatch"))
        if "frame" in message:
            self.link.declare_frame(frame)

    def _xmodem_hold(self, message):
        blocks = message["blocks"]
        if not isinstance(blocks, int) or isinstance(blocks, bool) or blocks < 0:
            raise ValueError("blocks is a whole number, 0 or more")
        self.link.xmodem_hold = blocks

    def _xmodem(self, message):
        if self.link.xmodem is not None:
            raise ValueError("a transfer is running already")
        receiver = XModemReceiver(self.link, str(message["path"]), str(message.get("start", "C")),
                                  str(message.get("lone_stx", "silent")))
        self.link.start_xmodem(receiver)
