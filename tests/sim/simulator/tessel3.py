"""Tessel3 family: the STX/ETX bus protocol.

A request is STX, a three-character code, a space, a five-character unit id,
a space, the data and ETX. The unit answers frames for its own id or for
"00000" (commands on the factory list carry the factory code instead, and a
wrong code gets the '!' error); other frames and bytes outside frames are
ignored. Most answers echo the request: STX, CR LF, the request's inner
text, CR LF, the answer, CR LF, ETX; an unknown code gets the echo followed
by '?'. A few requests are answered by unframed text.

The status polls answer with frames of their own: "D*1" three labelled
lines, "D*4" 53 comma-separated fields (the scenario "fields:N" sends N),
"D*5" the 36 stored settings, "A14" the power-on hours, "A08" the date and
time, "C10" the security state as the last character, "A24" four counters.
Their values are the unit's settable values below.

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
        # The unit's clock, as "A08" reports it: MM/DD/YYYY and HH:MM:SS.
        "date": "05/17/2024",
        "time": "10:20:30",
        "power_on_hours": 1234,
        "power_on_cycles": 17,
        "manufactured": "03/15/2019",  # the three fields of the stored manufacture date
        "serial_baud": 9600,       # stored as a signed 16-bit word: 38400 goes out as -27136
        "serial_bits": 8,
        "serial_parity": 2,        # 0 odd, 1 even, 2 none, 3 mark, 4 space
        "serial_stop": 1,
        "clock_set": 1,
        "restart_persistent": 1,
        "telecom": "1,0,2,0,1,1,2,3,4,5,6,7,8",  # the thirteen telecom fields
        "alarm_limits": "10,20",
        "security": 1,
        "outliers": "1,5,0,2",
        "freq_offset": -12,        # in steps of the offset word
        "state": 5,
        "alarms": "0,0,0,0,0",
        "supply_p5v": 5.02,
        "supply_p21v": 21.1,
        "supply_p15v5": 15.5,
        "supply_n15v5": -15.4,
        "temperature": 41.5,
        "ocxo_oven": 1.8,          # below 2.5: the oscillator is warm
        "cesium_oven": 3.1,
        "mass_spec": 0.45,
        "ionizer": 2.1,
        "c_field": 3.4,
        "em_voltage": 1500.0,
        "ion_pump": 0.02,
        "deviation": 0.001,
        "time_constant": 10.0,
        "clock_ramsey": 1.2,
        "clock_rabi": -0.05,
    }
    PRESETS = {
        "varden": {"model": "401"},
        "hollin": {"model": "400"},
    }
    VALUE_PREFIXES = ("answer.",)  # answer.<code>: a canned echoed reply
    SCENARIOS = {"fields": (True, 'the "D*4" telemetry carries N fields')}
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

    # ---- status polls --------------------------------------------------

    def _frame(self, text):
        return Reply(f"{CRLF}{text}{CRLF}", "frame")

    def _clock(self):
        month, day, year = self.values["date"].split("/")
        hours, minutes, seconds = self.values["time"].split(":")
        return day, month, year, hours, minutes, seconds

    def _alarms(self):
        return [self.values["state"]] + [int(a) for a in self.values["alarms"].split(",")]

    @COMMANDS("A14")
    def _power_on(self, data):
        return self._frame(f"PowerOnHours = {self.values['power_on_hours']}")

    @COMMANDS("A08")
    def _date_time(self, data):
        return self._frame(f"Current Date and Time is {self.values['date']} {self.values['time']}")

    @COMMANDS("C10")
    def _security(self, data):
        return Reply(f"{CRLF}Security {self.values['security']}", "frame")

    @COMMANDS("A24")
    def _outliers(self, data):
        return self._frame(self.values["outliers"])

    @COMMANDS("D*5")
    def _settings(self, data):
        v = self.values
        baud = v["serial_baud"] - 65536 if v["serial_baud"] > 32767 else v["serial_baud"]
        fields = [v["unit"], *v["manufactured"].split("/"), v["power_on_hours"], v["power_on_cycles"], baud,
                  v["serial_stop"], v["serial_parity"], v["serial_bits"], 0, 0, 0, v["clock_set"], 0, 0,
                  12.5, 8.2, 0, 0, v["restart_persistent"], *v["telecom"].split(","),
                  *v["alarm_limits"].split(",")]
        return self._frame(",".join(str(f) for f in fields))

    @COMMANDS("D*4")
    def _telemetry_fields(self, data):
        v = self.values
        word = round(v["freq_offset"] * -57.4999) & 0xFFFFFFFFFFFF
        day, month, year, hours, minutes, seconds = self._clock()
        fields = ["T4", day, month, year, hours, minutes, seconds,
                  v["supply_p5v"], v["supply_p21v"], v["supply_p15v5"], v["supply_n15v5"], 0, "%012X" % word,
                  v["time_constant"], 0.0025, 0.0012, 0.0033, 1.0, 2.0, 0.00012, v["clock_ramsey"],
                  v["clock_rabi"], 0.3, 0.04, 0, 0, 0.7, 0, 0, 0, 0, 0.05, 45.6, 0, v["deviation"],
                  v["temperature"], v["ocxo_oven"], v["cesium_oven"], v["mass_spec"], v["ionizer"],
                  v["c_field"], v["em_voltage"], v["ion_pump"], *("%02X" % a for a in self._alarms()),
                  *v["outliers"].split(",")]
        on, count = self.link.scenario("fields")
        if on:
            fields = (fields + ["0"] * count)[:count]
        return self._frame(",".join(str(f) for f in fields))

    @COMMANDS("D*1")
    def _telemetry_lines(self, data):
        v = self.values
        alarms = ",".join("%02X" % a for a in self._alarms())
        status = (f"D1 {v['unit']} {v['date']} {v['time']} OK STAT{alarms},00000 "
                  f"F{v['freq_offset']} {v['supply_p21v']:.1f}V Ct{v['time_constant']:g}")
        labelled = (f"R{fixed(v['clock_ramsey'], 4)} RR {fixed(v['clock_rabi'], 5)} Z+0.3 RZ +0.04 AR2.500 "
                    f"PR12.3 AZ1.200 PZ45.6 A00.120 GN*1.00 Pu3.300")
        warm = "OLc" if v["ocxo_oven"] < 2.5 else "OL"
        supplies = (f"{v['supply_p5v']:.2f}V T{v['temperature']:.1f} {v['supply_p15v5']:.1f}V "
                    f"{v['supply_n15v5']:.1f}V {warm} FO{v['cesium_oven']:g} VS{v['mass_spec']:g} "
                    f"VF{v['ionizer']:g} IC{v['c_field']:g} HT{v['em_voltage']:g} IP{v['ion_pump']:g} "
                    f"{v['deviation']:g} X")
        return self._frame(CRLF.join((status, labelled, supplies)))


def fixed(number: float, width: int) -> str:
    """The number, signed, in exactly width characters where it fits."""
    for decimals in range(6, -1, -1):
        text = f"{number:+.{decimals}f}"
        if len(text) <= width:
            return text.rjust(width, "0") if len(text) == width else text
    return f"{number:+.0f}"[:width]
