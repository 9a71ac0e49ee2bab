"""Tarn family: SCPI in terminal mode.

The unit echoes every byte it receives except XON and CAN; CAN drops the
line typed so far. A line ends at CR (echoed as CR LF, a following LF is
swallowed) or at a lone LF. The reply follows the echo and ends CR LF; then
comes the prompt: five characters and "> ", the five being "E" and the
signed three-digit number of the oldest queued error while there is one.
"*CLS" empties the error queue.

Outside remote mode ("SYSTem:REMote 1") the settings are refused with +201.
A serial-settings line ("SYSTem:COMMunicate:SERial:BAUD 4800;...") switches
the unit's own line settings shortly after its reply has gone out; with a
late reply (scenario late) the reply goes out at the new settings already.
"""

import re

from .personality import CommandTable, Personality

XON, CAN, CR, LF = 0x11, 0x18, 0x0D, 0x0A

ERR_UNDEFINED_HEADER = -113
ERR_REMOTE_REQUIRED = 201
ERR_SETTINGS_CONFLICT = -221
ERR_ILLEGAL_VALUE = -224
ERR_OUT_OF_RANGE = -222

# How long after a serial-settings line the unit changes its own settings.
LINE_SWITCH_S = 0.05
# What the unit sends ahead of its echo in the scenario noise-before-echo.
NOISE = b"#~noise~#"
PARITIES = {"NONE": "N", "ODD": "O", "EVEN": "E"}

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
        # What the status, time and oscillator queries answer; writes change them.
        "continuous": "ON",
        "status": "OK",           # answered in quotes
        "power": "AC",
        "operation": 0,
        "questionable": 0,
        "mjd": 60000,
        "time": "13,5,7",         # hours, minutes, seconds
        "standby": False,
        "leap": False,
        "leap_duration": 60,
        "leap_mjd": 60000,
        "display": True,
        "freq1": 10e6,
        "freq2": 5e6,
        "steer": 0.0,
        # The diagnostics, by query; several values separated by ",".
        "gain": 1.5,
        "rfam": "2.1,2.2",
        "temp": 45.5,
        "beam": 1.2e-8,
        "cfield": 0.011,
        "pump": 2e-6,
        "coven": 3.3,
        "emul": 1250.0,
        "hwi": 5.6,
        "msp": 4.4,
        "pll": "1.1,2.2,3.3,4.4",
        "rosc": 6.5,
        "supplies": "5.02,12.1,-12.05",
        "control": 1.25,
    }
    PRESETS = {
        "quellstar": {"maker": "quellstar"},
        "kestrelmoor": {"maker": "kestrelmoor"},
        "quiet": {"echo": False},
    }
    VALUE_PREFIXES = ("answer.",)  # answer.<header>: a canned reply text
    SCENARIOS = {
        "noise-before-echo": (False, "a few bytes of noise ahead of each echoed line"),
        "refuse-settings": (False, "every setting of the remote-only ones is refused with -221, in remote mode too"),
    }
    COMMANDS = ScpiTable()
    # Headers refused with +201 outside remote mode: every setting.
    REMOTE_ONLY = {
        "PTIMe", "PTIMe:MJD", "PTIMe:STANdby", "PTIMe:LEAP", "PTIMe:LEAP:DURation", "PTIMe:LEAP:MJD",
        "ROSCillator:FREQuency1", "ROSCillator:FREQuency2", "ROSCillator:STEer", "DISPlay:ENABle",
        "SYSTem:COMMunicate:SERial:BAUD", "SYSTem:COMMunicate:SERial:BITS", "SYSTem:COMMunicate:SERial:PARity",
        "SYSTem:COMMunicate:SERial:SBITs",
    }

    def reset(self):
        self._echoed = bytearray()
        self.line = bytearray()
        self.after_cr = False
        self.errors = []
        self.remote = self.values["remote"]
        self.pending_line = None
        self.configured = None  # settings taken, not yet in force on the line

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
            if not self.line and self.link.scenario("noise-before-echo")[0]:
                self._echo(NOISE)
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
        if self.pending_line is not None:
            line, self.pending_line = self.pending_line, None
            self.configured = line
            self.link.event("serial", setting=str(line))
            self.link.after(LINE_SWITCH_S, lambda: self._switch_line(line))

    def _switch_line(self, line):
        self.link.set_line(line)
        if self.configured == line:
            self.configured = None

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
        if pattern in self.REMOTE_ONLY and argument and self.link.scenario("refuse-settings")[0]:
            self.queue_error(ERR_SETTINGS_CONFLICT)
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

    # ---- settings and their queries -------------------------------------

    def _number(self, argument, kind=float):
        """The argument as a number, or None with -224 queued."""
        try:
            return kind(argument)
        except ValueError:
            self.queue_error(ERR_ILLEGAL_VALUE)
            return None

    def _switch(self, argument):
        """1/ON or 0/OFF as a bool, or None with -224 queued."""
        if re.fullmatch(r"(?i)1|ON", argument):
            return True
        if re.fullmatch(r"(?i)0|OFF", argument):
            return False
        self.queue_error(ERR_ILLEGAL_VALUE)
        return None

    def _set_switch(self, key, argument):
        on = self._switch(argument)
        if on is not None:
            self.values[key] = on

    def _bit(self, key):
        return "1" if self.values[key] else "0"

    @COMMANDS("DIAGnostic:CONTinuous?")
    def _continuous(self, _):
        return self.values["continuous"]

    @COMMANDS("DIAGnostic:STATus?")
    def _global_status(self, _):
        return '"%s"' % self.values["status"]

    @COMMANDS("DIAGnostic:STATus:SUPPly?")
    def _power_source(self, _):
        return self.values["power"]

    @COMMANDS("STATus:OPERation:CONDition?")
    def _operation(self, _):
        return str(self.values["operation"])

    @COMMANDS("STATus:QUEStionable:CONDition?")
    def _questionable(self, _):
        return str(self.values["questionable"])

    @COMMANDS("PTIMe:MJD?", "PTIMe:MJD")
    def _mjd(self, argument):
        if argument:
            day = self._number(argument, int)
            if day is not None:
                self.values["mjd"] = day
            return None
        return str(self.values["mjd"])

    @COMMANDS("PTIMe:TIME?", "PTIMe?")
    def _time(self, _):
        return self.values["time"]

    @COMMANDS("PTIMe")
    def _set_time(self, argument):
        parts = argument.split(",")
        try:
            h, m, s = (int(p) for p in parts)
        except ValueError:
            self.queue_error(ERR_ILLEGAL_VALUE)
            return None
        if not (0 <= h < 24 and 0 <= m < 60 and 0 <= s < 60):
            self.queue_error(ERR_OUT_OF_RANGE)
            return None
        self.values["time"] = f"{h},{m},{s}"
        return None

    @COMMANDS("PTIMe:STANdby?", "PTIMe:STANdby")
    def _standby(self, argument):
        if argument:
            return self._set_switch("standby", argument)
        return self._bit("standby")

    @COMMANDS("PTIMe:LEAP?", "PTIMe:LEAP:STATe?", "PTIMe:LEAP")
    def _leap(self, argument):
        if argument:
            return self._set_switch("leap", argument)
        return self._bit("leap")

    @COMMANDS("PTIMe:LEAP:DURation?", "PTIMe:LEAP:DURation")
    def _leap_duration(self, argument):
        if argument:
            seconds = self._number(argument, int)
            if seconds is not None and not 59 <= seconds <= 61:
                self.queue_error(ERR_OUT_OF_RANGE)
            elif seconds is not None:
                self.values["leap_duration"] = seconds
            return None
        return str(self.values["leap_duration"])

    @COMMANDS("PTIMe:LEAP:MJD?", "PTIMe:LEAP:MJD")
    def _leap_mjd(self, argument):
        if argument:
            day = self._number(argument, int)
            if day is not None:
                self.values["leap_mjd"] = day
            return None
        return str(self.values["leap_mjd"])

    @COMMANDS("DISPlay:ENABle?", "DISPlay:ENABle")
    def _display(self, argument):
        if argument:
            return self._set_switch("display", argument)
        return self._bit("display")

    def _frequency(self, key, argument):
        if argument:
            hertz = self._number(argument)
            if hertz is not None:
                self.values[key] = hertz
            return None
        return "%.6E" % self.values[key]

    @COMMANDS("ROSCillator:FREQuency1?", "ROSCillator:FREQuency1")
    def _frequency1(self, argument):
        return self._frequency("freq1", argument)

    @COMMANDS("ROSCillator:FREQuency2?", "ROSCillator:FREQuency2")
    def _frequency2(self, argument):
        return self._frequency("freq2", argument)

    @COMMANDS("ROSCillator:STEer?", "ROSCillator:STEer")
    def _steer(self, argument):
        if argument:
            offset = self._number(argument)
            if offset is not None:
                self.values["steer"] = offset
            return None
        return "%.6e" % self.values["steer"]

    @COMMANDS("ROSCillator:CONTrol?")
    def _control(self, _):
        return str(self.values["control"])

    # ---- serial settings ------------------------------------------------

    def _line_setting(self, **fields):
        """Takes one field of the line setting the unit switches to after
        this line."""
        base = self.pending_line if self.pending_line is not None else self._settings()
        self.pending_line = base._replace(**fields)

    def _settings(self):
        """The serial settings the unit reports: those it took last, even
        before its line has switched to them."""
        return self.configured if self.configured is not None else self.link.line

    @COMMANDS("SYSTem:COMMunicate:SERial:BAUD?", "SYSTem:COMMunicate:SERial:BAUD")
    def _baud(self, argument):
        if argument:
            baud = self._number(argument, int)
            if baud is not None:
                self._line_setting(baud=baud)
            return None
        return str(self._settings().baud)

    @COMMANDS("SYSTem:COMMunicate:SERial:BITS?", "SYSTem:COMMunicate:SERial:BITS")
    def _bits(self, argument):
        if argument:
            bits = self._number(argument, int)
            if bits is not None and bits not in (7, 8):
                self.queue_error(ERR_ILLEGAL_VALUE)
            elif bits is not None:
                self._line_setting(bits=bits)
            return None
        return str(self._settings().bits)

    @COMMANDS("SYSTem:COMMunicate:SERial:PARity?", "SYSTem:COMMunicate:SERial:PARity")
    def _parity(self, argument):
        if argument:
            letter = PARITIES.get(argument.upper())
            if letter is None:
                self.queue_error(ERR_ILLEGAL_VALUE)
            else:
                self._line_setting(parity=letter)
            return None
        return {v: k for k, v in PARITIES.items()}.get(self._settings().parity, "NONE")

    @COMMANDS("SYSTem:COMMunicate:SERial:SBITs?", "SYSTem:COMMunicate:SERial:SBITs")
    def _stop_bits(self, argument):
        if argument:
            stop = self._number(argument, int)
            if stop is not None and stop not in (1, 2):
                self.queue_error(ERR_ILLEGAL_VALUE)
            elif stop is not None:
                self._line_setting(stop=stop)
            return None
        return str(self._settings().stop)

    # ---- diagnostics ----------------------------------------------------

    def _reading(self, key):
        value = self.values[key]
        return value if isinstance(value, str) else repr(value)

    @COMMANDS("DIAGnostic:GAIN?")
    def _gain(self, _):
        return self._reading("gain")

    @COMMANDS("DIAGnostic:RFAMplitude?")
    def _rf_amplitude(self, _):
        return self._reading("rfam")

    @COMMANDS("DIAGnostic:TEMPerature?")
    def _temperature(self, _):
        return self._reading("temp")

    @COMMANDS("DIAGnostic:CURRent:BEAM?")
    def _beam(self, _):
        return self._reading("beam")

    @COMMANDS("DIAGnostic:CURRent:CFIeld?")
    def _cfield(self, _):
        return self._reading("cfield")

    @COMMANDS("DIAGnostic:CURRent:PUMP?")
    def _pump(self, _):
        return self._reading("pump")

    @COMMANDS("DIAGnostic:VOLTage:COVen?")
    def _oven(self, _):
        return self._reading("coven")

    @COMMANDS("DIAGnostic:VOLTage:EMULtiplier?")
    def _multiplier(self, _):
        return self._reading("emul")

    @COMMANDS("DIAGnostic:VOLTage:HWIonizer?")
    def _ionizer(self, _):
        return self._reading("hwi")

    @COMMANDS("DIAGnostic:VOLTage:MSPec?")
    def _mass_spec(self, _):
        return self._reading("msp")

    @COMMANDS("DIAGnostic:VOLTage:PLL?")
    def _pll(self, _):
        return self._reading("pll")

    @COMMANDS("DIAGnostic:VOLTage:ROSCillator?")
    def _oscillator_oven(self, _):
        return self._reading("rosc")

    @COMMANDS("DIAGnostic:VOLTage:SUPPly?")
    def _supplies(self, _):
        return self._reading("supplies")
