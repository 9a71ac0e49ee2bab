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

Writes change those values: "A06" the date and "A07" the time (a written
time marks the clock set), "A17" the manufacture date, "A18" the restart
persistence ("1", "0") or the time constant ("1,<x>"), "W01" the frequency
offset, "C01" the unit id (answered "Setting UnitId to N"), "C06" the stored
message, "C08" the security state; "C05" switches the unit's own line
settings 50 ms after its answer (a `serial` event). "C09" unlocks (security
off), "A01" to "A03" start ("N" not 0) and stop ("0") a factory test.

The factory code opens every code. Guarded codes: those in
`factory_commands` need the factory code in the unit field, those in
`password_commands` the factory code, or the `password` while security is
on, or the unit id or "00000" while it is off; anything else gets '!'.

The microwave sweep "A04": a twelve-digit tuning word is taken silently, "?"
is answered unframed with the signal at the current word, "off" with "Sweep
off". For `sweep_settle_ms` after the first word of a sweep, each "?" is
answered 350 ms late (the synthesizer settling).

For the edge cases of a reader: `after_etx` follows every frame the unit
sends (a line end, a lone CR), `identify_failures` makes the first "D*2"
requests fail with '?', and the control line "respond" scripts the exact
bytes (in timed pieces) that answer a code.
"""

from . import scenarios
from .control import payload
from .lineconf import LineSetting
from .personality import CommandTable, Personality

STX, ETX = 0x02, 0x03
CRLF = "\r\n"

# How long after answering "C05" the unit changes its own line settings.
LINE_SWITCH_S = 0.05
# The synthesizer: tuning words per hertz, the word at the centre of the
# resonance, and its half width in hertz.
WORDS_PER_HZ = 6254999.48246
CENTRE_WORD = round(12631771.872 * WORDS_PER_HZ)
HALF_WIDTH_HZ = 300.0
SETTLING_ANSWER_S = 0.35
PARITY_NUMBERS = {"O": 0, "E": 1, "N": 2}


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
        "password_commands": "",   # comma-separated codes that need the user password
        "password": "",            # the user password (five digits) while security is on
        "sweep_settle_ms": 0,      # how long the synthesizer settles after a sweep starts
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
        self.word = CENTRE_WORD     # the synthesizer's tuning word
        self.settled_at = None      # while sweeping: when the synthesizer has settled
        self.test = 0               # the factory test running

    def value_changed(self, key):
        if key == "identify_failures":
            self.failures_left = self.values[key]

    def state(self):
        return {"identify_failures_left": self.failures_left, "scripted": sorted(self.scripts),
                "word": "%012X" % self.word, "test": self.test}

    def control(self, message):
        """{"cmd": "respond", "code": C, "pieces": [{"data" or "hex": bytes, "after": MS}, ...]}:
        every request with the code C is answered by exactly those bytes, each
        piece MS ms after the one before (the first after the request),
        unframed and unechoed. A piece {"scenario": NAME, "after": MS}
        switches that scenario on instead: the unit turns faulty at a known
        request, however late the test gets to it. No pieces: C is answered
        as usual again."""
        if message.get("cmd") != "respond":
            return False
        code = str(message["code"])
        pieces = [(float(piece.get("after", 0)) / 1000.0, self._script_piece(piece))
                  for piece in message.get("pieces") or []]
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
        self._code = code
        # The data field and the space before it may be missing altogether.
        well_formed = len(inner) >= 9 and inner[3] == " " and (len(inner) == 9 or inner[9] == " ")
        self.request_event(inner, code=code, unit=unit, data=data)
        if not well_formed:
            return
        if code in self._codes("factory_commands"):
            if unit != self.values["factory_code"]:
                self._send_echo(inner, "!" + CRLF)
                return
        elif code in self._codes("password_commands"):
            if not self._password_opens(unit):
                self._send_echo(inner, "!" + CRLF)
                return
        elif unit not in (self.values["unit"], "00000", self.values["factory_code"]):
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
            if reply is None:
                return  # taken silently, or answered later by the handler
            if isinstance(reply, str):
                reply = Reply(reply)
        if reply.form == "error":
            self._send_echo(inner, "?" + CRLF)
        elif reply.form == "echo":
            self._send_echo(inner, CRLF + reply.text + CRLF)
        elif reply.form == "frame":
            self._send_frame(reply.text)
        else:
            self.link.reply(reply.text.encode("latin-1"))

    def _codes(self, key):
        return [c.strip() for c in self.values[key].split(",") if c.strip()]

    def _password_opens(self, unit):
        v = self.values
        if unit == v["factory_code"]:
            return True
        if v["security"]:
            return bool(v["password"]) and unit == v["password"]
        return unit in (v["unit"], "00000")

    def _refuse(self):
        """The answer to data the unit cannot take: its '?' error."""
        return Reply("?", "error")

    def _send_echo(self, inner: str, tail: str):
        self._send_frame(CRLF + inner + tail)

    def _send_frame(self, content: str):
        self.link.reply(bytes([STX]) + content.encode("latin-1") + bytes([ETX])
                        + self.values["after_etx"].encode("latin-1"))

    def _script_piece(self, piece):
        """What one scripted piece does when its time comes: sends its bytes,
        or switches its scenario on (checked now, so a bad name is refused)."""
        if "scenario" in piece:
            name = str(piece["scenario"])
            scenarios.parse(name, self.SCENARIOS)
            return lambda: self.link.set_scenario(name)
        data = payload(piece)
        return lambda: self.link.reply(data)

    def _send_script(self, pieces):
        due = 0.0
        for delay, act in pieces:
            due += delay
            if due <= 0:
                act()
            else:
                self.link.after(due, act)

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

    # ---- writes ----------------------------------------------------------

    @COMMANDS("A06")
    def _set_date(self, data):
        parts = data.split("/")
        if len(parts) != 3 or not all(len(p) == 2 and p.isdigit() for p in parts):
            return self._refuse()
        month, day, year = parts
        self.values["date"] = f"{month}/{day}/{1900 + int(year) if year == '99' else 2000 + int(year)}"
        return "Date set"

    @COMMANDS("A07")
    def _set_time(self, data):
        parts = data.split(":")
        if len(parts) != 3 or not all(len(p) == 2 and p.isdigit() for p in parts):
            return self._refuse()
        self.values["time"] = data
        self.values["clock_set"] = 1
        return "Time set"

    @COMMANDS("A17")
    def _set_manufactured(self, data):
        parts = data.split("/")
        if len(parts) != 3 or not all(p.isdigit() for p in parts):
            return self._refuse()
        self.values["manufactured"] = data
        return "Manufacture date set"

    @COMMANDS("A18")
    def _set_restart(self, data):
        if data in ("0", "1"):
            self.values["restart_persistent"] = int(data)
        elif data.startswith("1,"):
            try:
                self.values["time_constant"] = float(data[2:])
            except ValueError:
                return self._refuse()
        else:
            return self._refuse()
        return "OK"

    @COMMANDS("W01")
    def _set_offset(self, data):
        if len(data) < 7 or data[0] not in "+-" or not data[1:].isdigit():
            return self._refuse()
        self.values["freq_offset"] = int(data)
        return "Offset set"

    @COMMANDS("C01")
    def _set_unit(self, data):
        if not data.isdigit() or int(data) > 99999:
            return self._refuse()
        self.values["unit"] = "%05d" % int(data)
        return Reply(f"Setting UnitId to {int(data)}{CRLF}", "frame")

    @COMMANDS("C05")
    def _set_line(self, data):
        parts = data.split(",")
        if (len(parts) != 4 or len(parts[0]) != 5 or not parts[0].isdigit() or parts[1] not in ("7", "8")
                or parts[2] not in PARITY_NUMBERS or parts[3] not in ("1", "2")):
            return self._refuse()
        line = LineSetting(int(parts[0]), int(parts[1]), parts[2], int(parts[3]))
        v = self.values
        v["serial_baud"], v["serial_bits"] = line.baud, line.bits
        v["serial_parity"], v["serial_stop"] = PARITY_NUMBERS[line.parity], line.stop
        self.link.event("serial", setting=str(line))
        self.link.after(LINE_SWITCH_S, lambda: self.link.set_line(line))
        return "OK"

    @COMMANDS("C06")
    def _set_message(self, data):
        self.values["message"] = data[:9]
        return "Message set"

    @COMMANDS("C08")
    def _set_security(self, data):
        if data in ("0", "1"):
            self.values["security"] = int(data)
        return "OK"

    @COMMANDS("C09")
    def _unlock(self, data):
        self.values["security"] = 0
        return "Unlocked"

    @COMMANDS("A01", "A02", "A03")
    def _factory_test(self, data):
        number = int(self._code[2])
        if not data.strip().lstrip("-").isdigit():
            return self._refuse()
        if int(data) == 0:
            self.test = 0
            return f"Test {number} stopped"
        self.test = number
        return f"Test {number} started"

    # ---- the microwave sweep -------------------------------------------

    @COMMANDS("A04")
    def _sweep(self, data):
        if data == "off":
            self.settled_at = None
            return Reply("Sweep off", "bare")
        if data == "?":
            text = "%.4f" % self._signal()
            if self.settled_at is not None and self.link.now() < self.settled_at:
                self.link.after(SETTLING_ANSWER_S, lambda: self.link.reply(text.encode()))
                return None
            return Reply(text, "bare")
        try:
            self.word = int(data, 16)
        except ValueError:
            return self._refuse()
        if self.settled_at is None:
            self.settled_at = self.link.now() + self.values["sweep_settle_ms"] / 1000.0
        return None

    def _signal(self):
        detuning = (self.word - CENTRE_WORD) / WORDS_PER_HZ / HALF_WIDTH_HZ
        return 1000.0 / (1.0 + detuning * detuning)


def fixed(number: float, width: int) -> str:
    """The number, signed, in exactly width characters where it fits."""
    for decimals in range(6, -1, -1):
        text = f"{number:+.{decimals}f}"
        if len(text) <= width:
            return text.rjust(width, "0") if len(text) == width else text
    return f"{number:+.0f}"[:width]
