"""Tarn family: SCPI in terminal mode.

The unit echoes every byte it receives except XON and CAN; CAN drops the
line typed so far. A line ends at CR (echoed as CR LF, a following LF is
swallowed) or at a lone LF. The reply follows the echo and ends CR LF; then
comes the prompt: five characters and "> ", the five being "E" and the
signed three-digit number of the oldest queued error while there is one.
"*CLS" empties the error queue.
"""

import re

from .personality import CommandTable, Personality

XON, CAN, CR, LF = 0x11, 0x18, 0x0D, 0x0A

ERR_UNDEFINED_HEADER = -113
ERR_REMOTE_REQUIRED = 201

MAKERS = {"quellstar": "QUELLSTAR  ", "kestrelmoor": "KESTRELMOOR"}


class ScpiTable(CommandTable):
    """SCPI headers written with their short form in capitals
    ("SYSTem:REMote?"); a request matches the short or the long form of
    every node, in any letter case."""

    def match(self, path):
        """(handler, pattern) for a header split into nodes, or (None, None)."""
        for pattern in self._handlers:
            nodes = pattern.split(":")
            if len(nodes) == len(path) and all(_node_matches(p, n) for p, n in zip(nodes, path)):
                return self._handlers[pattern], pattern
        return None, None


def _node_matches(pattern: str, node: str) -> bool:
    query = pattern.endswith("?")
    if query != node.endswith("?"):
        return False
    pattern, node = pattern.rstrip("?"), node.rstrip("?").upper()
    short = "".join(c for c in pattern if c.isupper() or c in "*0123456789")
    return node in (short.upper(), pattern.upper())


def split_commands(line: str):
    """The commands of one line, split at ";" outside quotes."""
    parts, current, quote = [], "", None
    for c in line:
        if quote:
            quote = None if c == quote else quote
        elif c in "\"'":
            quote = c
        elif c == ";":
            parts.append(current)
            current = ""
            continue
        current += c
    parts.append(current)
    return [p.strip() for p in parts if p.strip()]


class Tarn(Personality):
    NAME = "tarn"
    DEFAULTS = {
        "maker": "quellstar",     # "quellstar" or "kestrelmoor"
        "model": "TarnB",
        "serial": "SIM000001",
        "version": "1.00",
        "tube": "SIM-TUBE-1",     # the beam-tube serial "DIAG:CBTS?" reports
        "prompt": "TARN1",        # five characters before "> "
        "echo": True,
        "remote": False,          # remote mode after power-on
    }
    PRESETS = {
        "quellstar": {"maker": "quellstar"},
        "kestrelmoor": {"maker": "kestrelmoor"},
        "quiet": {"echo": False},
    }
    VALUE_PREFIXES = ("answer.",)  # answer.<header>: a canned reply text
    COMMANDS = ScpiTable()
    REMOTE_ONLY = ()  # headers refused with +201 outside remote mode

    def reset(self):
        self._echoed = bytearray()
        self.line = bytearray()
        self.after_cr = False
        self.errors = []
        self.remote = self.values["remote"]

    def state(self):
        return {"errors": list(self.errors), "remote": self.remote}

    def prompt(self) -> bytes:
        if self.errors:
            return b"E%+04d> " % self.errors[0]
        return self.values["prompt"][:5].rjust(5).encode("latin-1") + b"> "

    def queue_error(self, number: int):
        if len(self.errors) < 16:
            self.errors.append(number)

    # ---- receiving ----------------------------------------------------

    def receive(self, data: bytes):
        self._echoed = bytearray()
        for b in data:
            after_cr, self.after_cr = self.after_cr, b == CR
            if b == XON:
                continue
            if b == CAN:
                self.line.clear()
                continue
            if b == LF and after_cr:
                continue  # the CR already ended the line and echoed CR LF
            if b in (CR, LF):
                self._echo(b"\r\n" if b == CR else b"\n")
                text, self.line = bytes(self.line).decode("latin-1"), bytearray()
                self._line(text)
                continue
            self._echo(bytes([b]))
            self.line.append(b)
            if len(self.line) > 1024:
                self.line.clear()
        self._flush_echo()

    def _echo(self, data: bytes):
        if self.values["echo"]:
            self._echoed += data

    def _flush_echo(self):
        # The echo of one read goes out in one write, ahead of any reply.
        if self._echoed:
            self.link.echo(bytes(self._echoed))
            self._echoed.clear()

    def _line(self, text: str):
        self.request_event(text)
        answers, path = [], []
        for command in split_commands(text):
            answer, path = self._command(command, path)
            if answer is not None:
                answers.append(answer)
        reply = (";".join(answers) + "\r\n") if answers else ""
        self._flush_echo()
        self.link.reply(reply.encode("latin-1") + self.prompt())

    def _command(self, command: str, previous):
        header, _, argument = command.partition(" ")
        argument = argument.strip()
        path = self._path(header, previous)
        canned = self.values.get("answer." + header.upper())
        if canned is not None:
            return canned, path
        handler, pattern = self.COMMANDS.match(path)
        if handler is None:
            self.queue_error(ERR_UNDEFINED_HEADER)
            return None, path
        if pattern in self.REMOTE_ONLY and not self.remote:
            self.queue_error(ERR_REMOTE_REQUIRED)
            return None, path
        return handler(self, argument), path

    @staticmethod
    def _path(header: str, previous):
        """Header nodes; a header without a leading ":" continues at the
        level of the previous command of the same line."""
        if header.startswith("*"):
            return [header]
        nodes = [n for n in header.split(":") if n]
        if header.startswith(":") or not previous or previous[0].startswith("*"):
            return nodes
        return previous[:-1] + nodes

    def chatter_text(self, count):
        return f"Event {count}: status changed\r\n".encode()

    # ---- requests -----------------------------------------------------

    @COMMANDS("*IDN?")
    def _identity(self, _):
        v = self.values
        maker = MAKERS.get(v["maker"], v["maker"])
        return f"{maker},{v['model']},{v['serial']},{v['version']}"

    @COMMANDS("*CLS")
    def _clear(self, _):
        self.errors.clear()

    @COMMANDS("*RST")
    def _reset_settings(self, _):
        return None

    @COMMANDS("SYSTem:ERRor?")
    def _next_error(self, _):
        if not self.errors:
            return '0,"No error"'
        return "%+d,\"error\"" % self.errors.pop(0)

    @COMMANDS("SYSTem:REMote")
    def _set_remote(self, argument):
        if re.fullmatch(r"(?i)1|ON", argument):
            self.remote = True
        elif re.fullmatch(r"(?i)0|OFF", argument):
            self.remote = False
        else:
            self.queue_error(-224)  # illegal parameter value

    @COMMANDS("SYSTem:REMote?")
    def _get_remote(self, _):
        return "1" if self.remote else "0"

    @COMMANDS("DIAGnostic:LOG:VERBose")
    def _log_verbosity(self, _):
        return None

    @COMMANDS("DIAGnostic:CBTS?")
    def _tube_serial(self, _):
        return f'"{self.values["tube"]}"'
