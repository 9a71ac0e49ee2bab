"""Tessel3 family: the STX/ETX bus protocol.

A request is STX, a three-character code, a space, a five-character unit id,
a space, the data and ETX. The unit answers frames for its own id or for
"00000" (commands on the factory list carry the factory code instead, and a
wrong code gets the '!' error); other frames and bytes outside frames are
ignored. Most answers echo the request: STX, CR LF, the request's inner
text, CR LF, the answer, CR LF, ETX; an unknown code gets the echo followed
by '?'. A few requests are answered by unframed text.

For the edge cases of a reader: `after_etx` follows every frame the unit
sends (a line end, a lone CR), `identify_failures` makes the first "D*2"
requests fail with '?', and the control line "respond" scripts the exact
bytes (in timed pieces) that answer a code.
"""

from .control import payload
from .personality import CommandTable, Personality

STX, ETX = 0x02, 0x03
CRLF = "\r\n"


class Reply:
    """How a handler answers: an echoed text (the default for a plain str),
    a frame holding just the text, or a bare unframed text."""

    def __init__(self, text: str, form: str = "echo"):
        self.text = text
        self.form = form


class Tessel3(Personality):
    NAME = "tessel3"
    DEFAULTS = {
        "unit": "12345",           # this unit's id on the bus
        "model": "401",            # the model code in the identification
        "product": "Tessel3",
        "version": "2.1",
        "message": "SIMULATOR",    # nine characters the user may store
        "factory_code": "54321",   # invented; the unit field of factory commands
        "factory_commands": "",    # comma-separated codes that need the factory code
        "dac_gain": "128",         # three characters after "GDAC " in the identification
        "zeeman_rabi": "01500",    # five characters after "Oz" in the identification
        "after_etx": "",           # bytes sent right after every frame, in the same write
        "identify_failures": 0,    # this many "D*2" requests after a reset get '?'
    }
    PRESETS = {
        "varden": {"model": "401"},
        "hollin": {"model": "400"},
    }
    VALUE_PREFIXES = ("answer.",)  # answer.<code>: a canned echoed reply
    COMMANDS = CommandTable()

    def reset(self):
        self.frame = None  # bytearray while inside a frame
        self.failures_left = self.values["identify_failures"]
        self.scripts = getattr(self, "scripts", {})  # code -> [(delay s, bytes)]; kept over resets

    def value_changed(self, key):
        if key == "identify_failures":
            self.failures_left = self.values[key]

    def state(self):
        return {"identify_failures_left": self.failures_left, "scripted": sorted(self.scripts)}

    def control(self, message):
        """{"cmd": "respond", "code": C, "pieces": [{"data" or "hex": bytes, "after": MS}, ...]}:
        every request with the code C is answered by exactly those bytes, each
        piece MS ms after the one before (the first after the request),
        unframed and unechoed. No pieces: C is answered as usual again."""
        if message.get("cmd") != "respond":
            return False
        code = str(message["code"])
        pieces = [(float(piece.get("after", 0)) / 1000.0, payload(piece)) for piece in message.get("pieces") or []]
        if pieces:
            self.scripts[code] = pieces
        else:
            self.scripts.pop(code, None)
        return True

    def receive(self, data: bytes):
        for b in data:
            if b == STX:
                self.frame = bytearray()
            elif self.frame is None:
                continue  # not a frame: the bus ignores it
            elif b == ETX:
                inner, self.frame = bytes(self.frame), None
                self._request(inner.decode("latin-1"))
            else:
                self.frame.append(b)
                if len(self.frame) > 1024:
                    self.frame = None

    def _request(self, inner: str):
        code, unit, data = inner[0:3], inner[4:9], inner[10:]
        # The data field and the space before it may be missing altogether.
        well_formed = len(inner) >= 9 and inner[3] == " " and (len(inner) == 9 or inner[9] == " ")
        self.request_event(inner, code=code, unit=unit, data=data)
        if not well_formed:
            return
        factory = [c.strip() for c in self.values["factory_commands"].split(",") if c.strip()]
        if code in factory:
            if unit != self.values["factory_code"]:
                self._send_echo(inner, "!" + CRLF)
                return
        elif unit not in (self.values["unit"], "00000"):
            return
        if code in self.scripts:
            self._send_script(self.scripts[code])
            return
        if code == "D*2" and self.failures_left > 0:
            self.failures_left -= 1
            self._send_echo(inner, "?" + CRLF)
            return
        canned = self.values.get("answer." + code)
        handler = self.COMMANDS.get(code)
        if canned is not None:
            reply = Reply(canned)
        elif handler is None:
            self._send_echo(inner, "?" + CRLF)
            return
        else:
            reply = handler(self, data)
            if isinstance(reply, str):
                reply = Reply(reply)
        if reply.form == "echo":
            self._send_echo(inner, CRLF + reply.text + CRLF)
        elif reply.form == "frame":
            self._send_frame(reply.text)
        else:
            self.link.reply(reply.text.encode("latin-1"))

    def _send_echo(self, inner: str, tail: str):
        self._send_frame(CRLF + inner + tail)

    def _send_frame(self, content: str):
        self.link.reply(bytes([STX]) + content.encode("latin-1") + bytes([ETX])
                        + self.values["after_etx"].encode("latin-1"))

    def _send_script(self, pieces):
        due = 0.0
        for delay, data in pieces:
            due += delay
            if due <= 0:
                self.link.reply(data)
            else:
                self.link.after(due, lambda data=data: self.link.reply(data))

    def chatter_text(self, count):
        return f"Status message {count}\r\n".encode()

    # ---- requests -----------------------------------------------------

    @COMMANDS("C03")
    def _identify(self, data):
        v = self.values
        return f"{v['product']} Cesium Standard, Version {v['version']}"

    @COMMANDS("A15")
    def _start(self, data):
        return "OK"

    @COMMANDS("D*2")
    def _constants(self, data):
        # The unit id after "ID", the stored message after "TXT:", the DAC
        # gain after "GDAC ", the Zeeman Rabi nominal after "Oz", and the
        # model code as the first three of the last nine characters.
        v = self.values
        return Reply(f"{CRLF}ID{v['unit']} TXT:{v['message'][:9]:<9} GDAC {v['dac_gain'][:3]:<3} "
                     f"Oz{v['zeeman_rabi'][:5]:<5} MODEL {v['model']}0000{CRLF}", "frame")

    @COMMANDS("A19")
    def _bus_interface(self, data):
        return Reply(f"Bus Interface Version {self.values['version']}{CRLF}", "bare")
