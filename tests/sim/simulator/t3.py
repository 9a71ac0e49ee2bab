"""T3 family: the framed line protocol.

Requests: backslash "{", command, optional "#" and a two-digit sequence
number, arguments each after a ",", bare or quoted, optional "|" and a
two-digit XOR check byte, "}". Replies: "[", the request's sequence field,
"=" (reply), "!" (error number) or ">" (announcement), the payload, a check
byte when the request carried one, "]" CR LF.

Login: "session?" tells the access level; "chap" gives a fresh challenge;
"session",level,digest succeeds when digest is the MD5 of the challenge
followed by that level's shared secret (set with secret.<level>).
"""

import hashlib
import os
import tempfile

from .checks import xor8
from .personality import CommandTable, Personality
from .xmodem import XModemReceiver

BARE = set(b"+-.0123456789Ee")
UNESCAPE = {ord("t"): 9, ord("n"): 10, ord("r"): 13, ord('"'): 34, ord("\\"): 92}

ERR_INVALID_COMMAND = 1
ERR_BAD_CHECKSUM = 3
ERR_BUSY = 6
ERR_UNAUTHORIZED = 33
ERR_INVALID_PARAMETER = 100
ERR_READONLY = 102

# Attribute word bits: read-only, and read-only below factory level.
ATTR_READONLY = 0x4
ATTR_FACTORY_WRITE = 0x2
FACTORY_LEVEL = 2

# Parameters of a fresh unit: id -> (name, value, attribute word).
DEFAULT_PARAMETERS = {
    1: ("Status", 0.0, 0),
    2: ("Temperature", 25.5, 0),
    3: ("FrequencyOffset", 0.0, 1),
}


class Request:
    def __init__(self, command: str, sequence, arguments, checked: bool, check_ok: bool):
        self.command = command
        self.sequence = sequence  # None when the request carried none
        self.arguments = arguments
        self.checked = checked
        self.check_ok = check_ok


def parse_frame(inner: bytes) -> Request:
    """inner: the bytes between "{" and "}"."""
    check_ok, checked = True, False
    body = inner
    bar = _unquoted_bar(inner)
    if bar is not None:
        checked = True
        digits = inner[bar + 1:]
        body = inner[:bar]
        try:
            check_ok = len(digits) == 2 and int(digits, 16) == xor8(body)
        except ValueError:
            check_ok = False
    fields = _split_arguments(body)
    head = fields[0].decode("latin-1")
    sequence = None
    if "#" in head:
        head, _, digits = head.partition("#")
        try:
            sequence = int(digits[:2], 16)
        except ValueError:
            sequence = None
    arguments = [_decode_argument(f) for f in fields[1:]]
    return Request(head, sequence, arguments, checked, check_ok)


class QuoteTracker:
    """Follows double-quoted strings, with backslash escapes inside them,
    one byte at a time."""

    def __init__(self):
        self.quoted = self.escaped = False

    def outside(self, b: int) -> bool:
        """True when b stands outside every quoted string (a quote itself does not)."""
        if self.quoted:
            if self.escaped:
                self.escaped = False
            elif b == 0x5C:
                self.escaped = True
            elif b == 0x22:
                self.quoted = False
            return False
        if b == 0x22:
            self.quoted = True
            return False
        return True


def _unquoted_bar(inner: bytes):
    quotes = QuoteTracker()
    for i, b in enumerate(inner):
        if quotes.outside(b) and b == 0x7C:
            return i
    return None


def _split_arguments(body: bytes):
    fields, current = [], bytearray()
    quotes = QuoteTracker()
    for b in body:
        if quotes.outside(b) and b == 0x2C:
            fields.append(bytes(current))
            current = bytearray()
        else:
            current.append(b)
    fields.append(bytes(current))
    return fields


def _decode_argument(field: bytes) -> str:
    if not field.startswith(b'"'):
        return field.decode("latin-1")
    out, i = bytearray(), 1
    while i < len(field):
        b = field[i]
        if b == 0x22:
            break
        if b == 0x5C and i + 1 < len(field):
            mapped = UNESCAPE.get(field[i + 1])
            if mapped is not None:
                out.append(mapped)
            i += 2
            continue
        out.append(b)
        i += 1
    return out.decode("latin-1")


def quote_payload(text: str) -> str:
    """A payload in the quoted form when it holds bytes a bare one cannot."""
    if not any(c in text for c in '",\\]\t\r\n') and not text.startswith('"'):
        return text
    escaped = (text.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t")
               .replace("\n", "\\n").replace("\r", "\\r"))
    return f'"{escaped}"'


def format_number(value: float) -> str:
    return "%.15g" % value


class DeviceError(Exception):
    def __init__(self, number: int):
        super().__init__(number)
        self.number = number


class T3(Personality):
    NAME = "t3"
    DEFAULTS = {
        "device": "t3",           # d: of the bracketed identity
        "app": "clock",           # a:
        "hardware": "A",          # h:
        "version": "1.0.0",       # v:
        "serial": "SIM000001",    # s:
        "hello": "silent",        # answer to the backslash line: "silent" or "announce"
        "hello_text": "ready",    # the text of that announcement
        "id_refuse": False,       # answer the identity request with error 1
        "reply_check": "auto",    # check byte on replies: "auto" (as the request), "on", "off"
        "level": 0,               # access level after power-on
        "id_hardware": True,      # the identity carries h:
        "type_name": "t3",        # answer to "type?"
        "describe": "T3 unit",    # answer to "describe?"
        "platform": "P1",         # answer to "platform?" ("" : unknown request)
        "part": "PN-1",           # answer to "pn?"
        "session_life": 14.0,     # seconds without traffic before a login lapses
        "upload": "refuse",       # running firmware and "upload": refuse (error 1), reply, wait
        "bsl_drop": 0,            # how many "bsl" requests drop the connection instead of answering
        "confirm": True,          # "[=1]" after a received image
        "activate": "run",        # the command that starts new firmware
        "image_path": "",         # where a received image goes ("": a new temporary file)
        "browse_refused": False,  # "browse" is an unknown request (no readable parameter list)
    }
    PRESETS = {
        "t3": {},
        "announcing": {"hello": "announce"},
        "refusing": {"id_refuse": True},
    }
    # secret.<level>: a level's shared secret; param.<id>: "name,value[,attributes]"
    VALUE_PREFIXES = ("secret.", "param.", "answer.")
    SCENARIOS = {
        "refuse-login": (False, "logins keep the current level"),
        "busy": (True, "the next N requests get error 6"),
    }
    COMMANDS = CommandTable()

    def reset(self):
        self.buffer = bytearray()
        self.in_frame = False
        self.quotes = QuoteTracker()
        self.level = self.values["level"]
        self.challenge = None
        self.busy_left = self.link.scenario("busy")[1] or 0
        self.parameters = dict(DEFAULT_PARAMETERS)
        self._load_parameter_values()
        self.mode = "app"  # or "bsl", the boot loader
        self.bsl_drops_left = self.values["bsl_drop"]
        self.image = None
        self.last_traffic = self.link.now()

    def value_changed(self, key):
        if key.startswith("param."):
            self._load_parameter_values()
        if key == "bsl_drop":
            self.bsl_drops_left = self.values["bsl_drop"]

    def _load_parameter_values(self):
        # param.<id> = "name,value[,attributes]"; all or nothing.
        loaded = dict(self.parameters)
        for key, text in self.prefixed("param.").items():
            parts = text.split(",")
            attributes = int(parts[2]) if len(parts) > 2 else 0
            loaded[int(key)] = (parts[0], float(parts[1]) if len(parts) > 1 else 0.0, attributes)
        self.parameters = loaded

    def scenario_changed(self, name, on, number):
        if name == "busy":
            self.busy_left = number if on else 0

    def state(self):
        return {"level": self.level, "challenge": self.challenge, "busy_left": self.busy_left, "mode": self.mode,
                "image_size": None if self.image is None else len(self.image)}

    # ---- receiving ----------------------------------------------------

    def receive(self, data: bytes):
        for b in data:
            if not self.in_frame:
                self._outside(b)
            else:
                self._inside(b)

    def _outside(self, b):
        # Only backslash "{" opens a frame; a backslash line is a hello.
        if b == 0x7B and self.buffer.endswith(b"\\"):
            self.buffer.clear()
            self.in_frame = True
            self.quotes = QuoteTracker()
            return
        if b == 0x0A:
            line = bytes(self.buffer).rstrip(b"\r")
            self.buffer.clear()
            if line == b"\\":
                self._hello()
            return
        self.buffer.append(b)
        if len(self.buffer) > 256:
            del self.buffer[:-1]

    def _inside(self, b):
        if self.quotes.outside(b) and b == 0x7D:
            inner = bytes(self.buffer)
            self.buffer.clear()
            self.in_frame = False
            self._frame(inner)
            return
        if b < 0x20 or len(self.buffer) > 256:  # a broken frame is forgotten
            self.buffer.clear()
            self.in_frame = False
            return
        self.buffer.append(b)

    def _hello(self):
        self.request_event("\\", form="hello")
        if self.values["hello"] == "announce":
            self.link.reply(self.announcement(self.values["hello_text"]))

    def _frame(self, inner: bytes):
        request = parse_frame(inner)
        self.request_event(request.command, arguments=request.arguments, sequence=request.sequence,
                           checked=request.checked)
        now = self.link.now()
        if self.level > 0 and now - self.last_traffic > self.values["session_life"]:
            self.level = 0  # the login lapsed
        self.last_traffic = now
        if request.command == "reset" and request.sequence is None:
            self._restart("app")  # the raw restart frame: no answer
            return
        if not request.check_ok:
            self.send(request, error=ERR_BAD_CHECKSUM)
            return
        if self.busy_left > 0:
            self.busy_left -= 1
            self.send(request, error=ERR_BUSY)
            return
        if request.command == self.values["activate"] and self.image is not None:
            self.link.event("activated", size=len(self.image))
            self._restart("app")
            self.send(request, payload="0")
            return
        canned = self.values.get("answer." + request.command)
        if canned is not None:
            self.send(request, payload=canned)
            return
        handler = self.COMMANDS.get(request.command)
        if handler is None:
            self.send(request, error=ERR_INVALID_COMMAND)
            return
        try:
            self.send(request, payload=handler(self, request))
        except DeviceError as e:
            self.send(request, error=e.number)
        except _NoAnswer:
            pass

    # ---- sending ------------------------------------------------------

    def send(self, request: Request, payload: str = None, error: int = None):
        inner = ""
        if request.sequence is not None:
            inner += "#%02X" % request.sequence
        inner += "!%d" % error if error is not None else "=" + payload
        self.link.reply(self.frame(inner, self._reply_check(request)))

    def frame(self, inner: str, with_check: bool) -> bytes:
        body = inner.encode("latin-1")
        if with_check:
            body += b"|%02X" % xor8(body)
        return b"[" + body + b"]\r\n"

    def _reply_check(self, request) -> bool:
        mode = self.values["reply_check"]
        return mode == "on" or (mode == "auto" and request.checked)

    def announcement(self, text):
        return self.frame(">" + text, False)

    def chatter_text(self, count):
        return self.announcement(f"event {count}")

    # ---- requests -----------------------------------------------------

    @COMMANDS("id?")
    def _identity(self, request):
        if self.values["id_refuse"]:
            raise DeviceError(ERR_INVALID_COMMAND)
        v = self.values
        hardware = f",h:{v['hardware']}" if v["id_hardware"] else ""
        return f",d:{v['device']},a:{v['app']}{hardware},v:{v['version']},s:{v['serial']}"

    @COMMANDS("session?")
    def _session_query(self, request):
        return str(self.level)

    @COMMANDS("chap")
    def _chap(self, request):
        self.challenge = os.urandom(8).hex()
        self.link.event("challenge", value=self.challenge)
        return self.challenge

    @COMMANDS("session")
    def _session(self, request):
        try:
            level = int(request.arguments[0])
        except (IndexError, ValueError):
            raise DeviceError(ERR_INVALID_PARAMETER) from None
        challenge, self.challenge = self.challenge, None  # one try per challenge
        if level == 0:
            self.level = 0
        elif level in (1, 2):
            ok = self._digest_ok(level, challenge, request.arguments[1:2])
            self.link.event("login", level=level, ok=ok and not self.link.scenario("refuse-login")[0])
            if not ok:
                raise DeviceError(ERR_UNAUTHORIZED)
            if not self.link.scenario("refuse-login")[0]:
                self.level = level
        else:
            raise DeviceError(ERR_INVALID_PARAMETER)
        return str(self.level)

    def _digest_ok(self, level, challenge, digest) -> bool:
        secret = self.values.get(f"secret.{level}")
        if secret is None or challenge is None or not digest:
            return False
        expected = hashlib.md5((challenge + secret).encode("latin-1")).hexdigest()
        return digest[0].lower() == expected

    @COMMANDS("get")
    def _get(self, request):
        return format_number(self._parameter(request, 0)[1])

    @COMMANDS("set")
    def _set(self, request):
        number = self._id(request, 0)
        name, _, attributes = self._parameter(request, 0)
        if attributes & ATTR_READONLY or (attributes & ATTR_FACTORY_WRITE and self.level < FACTORY_LEVEL):
            raise DeviceError(ERR_READONLY)
        try:
            value = float(request.arguments[1])
        except (IndexError, ValueError):
            raise DeviceError(ERR_INVALID_PARAMETER) from None
        self.parameters[number] = (name, value, attributes)
        return format_number(value)

    @COMMANDS("browse")
    def _browse(self, request):
        if self.values["browse_refused"]:
            raise DeviceError(ERR_INVALID_COMMAND)
        if not request.arguments:
            raise DeviceError(ERR_INVALID_PARAMETER)
        what, rest = request.arguments[0], request.arguments[1:]
        ids = sorted(self.parameters)
        if what == "id" and rest:
            for number in ids:
                if self.parameters[number][0] == rest[0]:
                    return str(number)
            raise DeviceError(ERR_INVALID_PARAMETER)
        column = {"id": None, "name": 0, "value": 1, "attrs": 2}.get(what, -1)
        if column == -1:
            raise DeviceError(ERR_INVALID_PARAMETER)
        if rest:
            entry = self._parameter(request, 1)
            return quote_payload(str(entry[column])) if column == 0 else self._cell(entry, column)
        return "".join("," + (str(n) if column is None else self._cell(self.parameters[n], column))
                       for n in ids)

    @staticmethod
    def _cell(entry, column):
        if column == 1:
            return format_number(entry[1])
        return str(entry[column])

    @COMMANDS("upd")
    def _update(self, request):
        return "".join(f",{n},{format_number(self.parameters[n][1])}" for n in sorted(self.parameters))

    def _id(self, request, index) -> int:
        try:
            return int(request.arguments[index])
        except (IndexError, ValueError):
            raise DeviceError(ERR_INVALID_PARAMETER) from None

    def _parameter(self, request, index):
        entry = self.parameters.get(self._id(request, index))
        if entry is None:
            raise DeviceError(ERR_INVALID_PARAMETER)
        return entry

    @COMMANDS("type?")
    def _type(self, request):
        return self.values["type_name"]

    @COMMANDS("describe?")
    def _describe(self, request):
        return quote_payload(self.values["describe"])

    @COMMANDS("swrev?")
    def _swrev(self, request):
        return self.values["version"]

    @COMMANDS("hwrev?")
    def _hwrev(self, request):
        return self.values["hardware"]

    @COMMANDS("serial?")
    def _serial(self, request):
        return self.values["serial"]

    @COMMANDS("pn?")
    def _part(self, request):
        return self.values["part"]

    @COMMANDS("platform?")
    def _platform(self, request):
        if not self.values["platform"]:
            raise DeviceError(ERR_INVALID_COMMAND)
        return self.values["platform"]

    # ---- firmware -----------------------------------------------------

    def _restart(self, mode):
        self.link.event("reset", mode=mode)
        self.level = 0
        self.challenge = None
        self.mode = mode

    @COMMANDS("bsl")
    def _bsl(self, request):
        if self.bsl_drops_left > 0:
            # The boot loader takes the line down as it starts.
            self.bsl_drops_left -= 1
            self.mode = "bsl"
            self.link.transport.drop()
            raise _NoAnswer()
        self.mode = "bsl"
        return "0"

    @COMMANDS("upload")
    def _upload(self, request):
        if self.mode == "app":
            answer = self.values["upload"]
            if answer == "refuse":
                raise DeviceError(ERR_INVALID_COMMAND)
            if answer == "reply":
                return "0"
        path = self.values["image_path"]
        if not path:
            handle, path = tempfile.mkstemp(prefix="t3-image-", suffix=".bin")
            os.close(handle)
        self.link.start_xmodem(XModemReceiver(self.link, path))
        raise _NoAnswer()

    def xmodem_finished(self, outcome: dict):
        if outcome.get("state") != "done":
            return
        with open(outcome["path"], "rb") as f:
            self.image = f.read()
        if self.values["confirm"]:
            self.link.reply(self.frame("=1", False))

    @COMMANDS("verify")
    def _verify(self, request):
        return "1" if self.image is not None else "0"


class _NoAnswer(Exception):
    """The request gets no reply frame."""
