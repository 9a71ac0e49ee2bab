"""Nimb family: "!" requests ending CR LF, with an optional "*" and a two-digit
XOR checksum; replies ending CR LF, with or without that checksum; error
replies "?" (unknown request) and "*" (checksum wanted or wrong); unsolicited
announcements between "<" and ">"; a boot loader that takes bare lines,
reboots into it on "=Please", erases on "L+ERASE" and "Y", receives the
image by XMODEM, reports the load, and runs the image on "R".

Presets give the units the detector tells apart: v1 to v5, two units it
refuses (bite, bsl-old) and one that keeps sending it back to its start
(ate-loop).
"""

import os

from .checks import xor8
from .personality import CommandTable, LineAssembler, Personality
from .xmodem import XModemReceiver

# The columns up to "Ver" are what the detector knows a clock by; a product
# code and a column with a unit in its name follow.
HEADER = "Status,Alarm,SN,Mode,Contrast,LaserI,TCXO,HeatP,Sig,Temp,Steer,ATune,Phase,DiscOK,TOD,LTime,Ver,Type,Vcc_mV"
TELEMETRY = "0,0,{serial},{mode},0.52,1.25,0.48,0.91,0.73,{temp},0,0,0,1,{tod},0,{version},{type},3301"
# The factory set of columns: the version and the clock under other names,
# and a calibration word the normal set does not show.
FACTORY_HEADER = ("Status,Alarm,SN,Mode,Contrast,LaserI,TCXO,HeatP,Sig,Temp,Steer,ATune,Phase,DiscOK,"
                  "TimeOfDay,LTime,FWver,Type,Vcc_mV,Cal")
FACTORY_TELEMETRY = "0,0,{serial},{mode},0.52,1.25,0.48,0.91,0.73,{temp},0,0,0,1,{tod},0,{version},{type},3301,77"

# Bits of the mode word that "M?" reports (the simulator's own layout).
MODE_CHECKSUM = 0x0010
MODE_ATE = 0x0100
MODE_SWEEP = 0x2000000  # "MV" sets it, "Mv" clears it; the older sweep needs it

CRLF = b"\r\n"


class Nimb(Personality):
    NAME = "nimb"
    DEFAULTS = {
        "device": "nimb",          # the d: field of the bracketed identity
        "app": "clock",            # "clock" or "bsl" (boot loader)
        "version": "1.0.0",
        "serial": "SIM000001",
        "checksum_required": False,  # requests without a valid checksum get "*"
        "reply_checksum": "auto",  # "auto" (when the request had one), "on", "off"
        "hello": "?",              # answer to the backslash line ("?" to other text); "" for silence
        "legacy_keys": True,       # one-key requests ("6") without "!" or line end
        "id_reply": False,         # answers the bracketed identity request
        "ate": False,              # test-station mode: requests get "?" until "!Mw"
        "ate_sticky": False,       # "!Mw" does not leave test-station mode
        "bootloader": "Boot Loader V0.0.1",
        "header": HEADER,
        "telemetry": TELEMETRY,
        "line_gap_ms": 0,          # pause between the lines of a reply of several lines
        "reboot_reply": "NIMB rebooting",  # answer to "=Please"; without "NIMB" the unit stays
        "erase_reply": "Continue? (Y/N)",  # answer to "L+ERASE"
        "erase_aborts": 0,         # how many erase confirmations get "Abort"
        "load_errors": 0,          # how many loads end with "Unknown error"
        "run_reply": "",           # answer to "R"; "" for silence
        "image_path": "",          # where the boot loader stores the image it received
        "header_text": "",         # when set, the reply to "6" instead of the columns
        "telemetry_text": "",      # when set, the reply to "^" instead of the values
        "product_code": 5123,      # the "Type" column
        "tod": 1000,               # the clock column at power-on; counts up one per values request
        "part": "Part Number: 090-01234-001",  # the reply to "p?"
        "factory_command": "Qz",   # with "1" enters factory mode, with "0" leaves it ("" none)
        "factory_reply": "In Factory Mode",  # the answer to entering it; anything else and it stays out
        "alpha": 1.5,              # the values behind "Q?" (Beta in hundredths)
        "beta": 2150,
        "pps_base": 100,           # "WB?": the pulse width unit (ns)
        "pps_width": 3,            # "WW?": the pulse width in those units
        "sweep_u": True,           # answers "u" (else "?": the older "yS" stream only)
        "sweep_points": 4,         # data lines of the older sweep
    }
    PRESETS = {
        "v1": {"checksum_required": True, "hello": "*", "legacy_keys": False},
        "v2": {},
        "v3": {"app": "bsl", "hello": "Unknown.", "legacy_keys": False},
        "v4": {"app": "bsl", "device": "nimbb", "bootloader": "Boot Loader V0.0.3",
               "hello": "Unknown.", "legacy_keys": False},
        "v5": {"device": "nimbb", "hello": "", "legacy_keys": False, "id_reply": True},
        "v1-id": {"checksum_required": True, "hello": "", "legacy_keys": False, "id_reply": True},
        "v2-id": {"hello": "", "legacy_keys": False, "id_reply": True},
        "bite": {"header": "BITE,Version,1.0,0"},
        "bsl-old": {"app": "bsl", "bootloader": "Boot Loader V1.0.0.0", "hello": "Unknown.",
                    "legacy_keys": False},
        "ate-loop": {"ate": True, "ate_sticky": True},
    }
    VALUE_PREFIXES = ("answer.",)  # answer.<request body>: a canned reply text
    SCENARIOS = {
        "refuse-factory-values": (None, "the next N factory values requests (all without N) get \"?\""),
        "tod-back": (False, "the clock column starts again from 0"),
    }
    COMMANDS = CommandTable()      # clock firmware, by request body
    BOOT_COMMANDS = CommandTable()  # boot loader, by line
    LEGACY_KEYS = ("6",)

    def reset(self):
        self.lines = LineAssembler(ends=b"\r\n")
        self.checksums = self.values["checksum_required"]
        self.ate = self.values["ate"]
        self.pending_announcements = []
        self.erase_aborts = self.values["erase_aborts"]
        self.load_errors = self.values["load_errors"]
        self.loads = 0
        self.factory = False
        self.sweep_mode = False
        self.tod = self.values["tod"]
        self.temp_step = 0
        self.refusals = self._refusal_budget(*self.link.scenario("refuse-factory-values"))

    @staticmethod
    def _refusal_budget(on, number):
        if not on:
            return 0
        return -1 if number is None else number

    def scenario_changed(self, name, on, number):
        if name == "refuse-factory-values":
            self.refusals = self._refusal_budget(on, number)
        elif name == "tod-back" and on:
            self.tod = 0

    def value_changed(self, key):
        if key == "checksum_required":
            self.checksums = self.values[key]
        elif key == "ate":
            self.ate = self.values[key]
        elif key in ("erase_aborts", "load_errors"):
            setattr(self, key, self.values[key])
        elif key == "tod":
            self.tod = self.values[key]

    def state(self):
        return {"checksums": self.checksums, "ate": self.ate, "mode": self.mode_word(), "loads": self.loads,
                "factory": self.factory, "refusals": self.refusals}

    def mode_word(self) -> int:
        return ((MODE_CHECKSUM if self.checksums else 0) | (MODE_ATE if self.ate else 0)
                | (MODE_SWEEP if self.sweep_mode else 0))

    # ---- receiving ----------------------------------------------------

    def receive(self, data: bytes):
        boot = self.values["app"] == "bsl"
        for byte in data:
            if not boot and self._one_key(byte):
                continue
            if not boot and byte == ord("}") and self.lines.buffer.startswith(b"\\{"):
                frame = bytes(self.lines.buffer) + b"}"
                self.lines.clear()
                self._bracket_request(frame)
                continue
            line = self.lines.feed(byte)
            if line is None or not line:
                continue
            if boot:
                self._boot_line(line)
            else:
                self._clock_line(line)

    def _one_key(self, byte) -> bool:
        if self.lines.buffer or not self.values["legacy_keys"]:
            return False
        key = chr(byte)
        if key not in self.LEGACY_KEYS:
            return False
        self.request_event(key, form="key")
        self.send_text("?" if self.ate else self.answer_body(key), with_sum=False)
        return True

    def _bracket_request(self, frame: bytes):
        self.request_event(frame.decode("latin-1"), form="bracket")
        if frame == b"\\{id?}" and self.values["id_reply"]:
            v = self.values
            self.link.reply(f"[=,d:{v['device']},a:{v['app']},v:{v['version']}]".encode() + CRLF)

    def _clock_line(self, line: bytes):
        text = line.decode("latin-1")
        if not text.startswith("!"):
            self.request_event(text, form="line")
            # The backslash line gets the unit's own answer; any other text
            # (a request with bytes in front of it) is unknown to it.
            if self.values["hello"]:
                self.send_text(self.values["hello"] if text == "\\" else "?", with_sum=False)
            return
        body, had_sum, sum_ok = split_checksum(text[1:])
        self.request_event(text, body=body, checksum=had_sum)
        if (had_sum and not sum_ok) or (not had_sum and self.checksums):
            self.send_text("*", with_sum=False)
            return
        if self.ate and body not in ("Mw", "M?"):
            self.send_text("?", with_sum=False)
            return
        answer = self.answer_body(body)
        if answer is None:
            self.send_text("?", with_sum=False)
        else:
            self.send_text(answer, with_sum=self._reply_sum(had_sum))

    def answer_body(self, body: str):
        """The reply text to a request body, or None for an unknown request."""
        canned = self.values.get("answer." + body)
        if canned is not None:
            return canned
        factory = self.values["factory_command"]
        if factory and body in (factory + "1", factory + "0"):
            return self._factory_switch(body.endswith("1"))
        handler = self.COMMANDS.get(body)
        argument = ""
        if handler is None:
            name, handler = self.COMMANDS.longest_prefix(body)
            if handler is None:
                return None
            argument = body[len(name):]
        return handler(self, argument)

    def _reply_sum(self, had_sum: bool) -> bool:
        mode = self.values["reply_checksum"]
        return mode == "on" or (mode == "auto" and had_sum)

    def _boot_line(self, line: bytes):
        text = line.decode("latin-1")
        self.request_event(text, form="boot")
        handler = self.BOOT_COMMANDS.get(text)
        answer = handler(self) if handler else "Unknown."
        if answer is not None:
            self.send_text(answer, with_sum=False)

    # ---- sending ------------------------------------------------------

    def send_text(self, text: str, with_sum: bool):
        body = text.encode("latin-1")
        if with_sum:
            body += b"*%02x" % xor8(body)
        gap = self.values["line_gap_ms"] / 1000.0
        lines = body.split(CRLF)
        if gap <= 0 or len(lines) < 2:
            self.link.reply(self._place_announcements(body + CRLF))
            return
        # A reply of several lines, each after a pause, as a slow unit
        # prints its help text.
        self.link.reply(self._place_announcements(lines[0] + CRLF))
        for index, line in enumerate(lines[1:], start=1):
            self.link.after(gap * index, lambda data=line + CRLF: self.link.reply(data))

    def announcement(self, text):
        return b"<" + text.encode("latin-1") + b">"

    def announce(self, text, where):
        if where == "now":
            self.link.unsolicited(self.announcement(text))
        elif where in ("before", "inside", "after"):
            self.pending_announcements.append((where, self.announcement(text)))
        else:
            raise ValueError(f"where must be now, before, inside or after, not {where!r}")

    def _place_announcements(self, reply: bytes) -> bytes:
        for where, frame in self.pending_announcements:
            if where == "before":
                reply = frame + reply
            elif where == "after":
                reply = reply + frame
            else:
                middle = max(1, (len(reply) - 2) // 2)
                reply = reply[:middle] + frame + reply[middle:]
        self.pending_announcements = []
        return reply

    def chatter_text(self, count):
        return self.announcement(f"STATUS {count}")

    # ---- requests -----------------------------------------------------

    @COMMANDS("6")
    def _header(self, _):
        return self.values["header_text"] or self.values["header"]

    @COMMANDS("^")
    def _telemetry(self, _):
        return self.values["telemetry_text"] or self._values_line(self.values["telemetry"])

    def _values_line(self, layout):
        self.tod += 1
        self.temp_step = (self.temp_step + 1) % 7
        v = self.values
        return layout.format(serial=v["serial"], version=v["version"], mode=self.mode_word(),
                             temp="%.2f" % (45.0 + self.temp_step / 100.0), type=v["product_code"], tod=self.tod)

    def _factory_switch(self, enter):
        if not enter:
            self.factory = False
            return "Customer Mode"
        reply = self.values["factory_reply"]
        self.factory = reply == "In Factory Mode"
        return reply

    @COMMANDS("{")
    def _factory_header(self, _):
        return FACTORY_HEADER if self.factory else None

    @COMMANDS("}")
    def _factory_telemetry(self, _):
        if not self.factory:
            return None
        if self.refusals != 0:
            self.refusals -= 1 if self.refusals > 0 else 0
            return None
        return self._values_line(FACTORY_TELEMETRY)

    @COMMANDS("p?")
    def _part(self, _):
        return self.values["part"]

    # Two values read together; each written in its own scale.
    @COMMANDS("Q?")
    def _pair(self, _):
        return "Q=%g,%d" % (self.values["alpha"], self.values["beta"])

    @COMMANDS("QA")
    def _set_alpha(self, argument):
        self.values["alpha"] = int(argument) / 1000.0
        return self._pair("")

    @COMMANDS("QB")
    def _set_beta(self, argument):
        self.values["beta"] = int(argument)
        return self._pair("")

    @COMMANDS("WB?")
    def _pps_base(self, _):
        return "WB=%d" % self.values["pps_base"]

    @COMMANDS("WW?")
    def _pps_width(self, _):
        return "WW=%d" % self.values["pps_width"]

    @COMMANDS("WW")
    def _set_pps_width(self, argument):
        self.values["pps_width"] = int(argument)
        return self._pps_width("")

    @COMMANDS("LBL")
    def _label(self, _):
        return "OK"

    @COMMANDS("MV")
    def _sweep_mode_on(self, _):
        self.sweep_mode = True
        return "0x%04X" % self.mode_word()

    @COMMANDS("Mv")
    def _sweep_mode_off(self, _):
        self.sweep_mode = False
        return "0x%04X" % self.mode_word()

    @COMMANDS("u")
    def _sweep(self, argument):
        if not self.values["sweep_u"]:
            return None
        return "Sweep %s" % argument

    @COMMANDS("yS")
    def _older_sweep(self, argument):
        # The "nimb" firmware streams only with the mode bit set.
        if self.values["device"] == "nimb" and not self.sweep_mode:
            return None
        width = int(argument)
        points = self.values["sweep_points"]
        lines = ["Sweep Span = %dHz" % width, "Freq,Signal"]
        lines += ["%d,%.3f" % (width * i // max(1, points) - width // 2, 0.5 + i / 100.0) for i in range(points)]
        lines.append(">")
        return "\r\n".join(lines)

    @COMMANDS("M?")
    def _mode(self, _):
        return "0x%04X" % self.mode_word()

    @COMMANDS("Mw")
    def _leave_ate(self, _):
        if not self.values["ate_sticky"]:
            self.ate = False
        return "0x%04X" % self.mode_word()

    @COMMANDS("MC")
    def _checksums_on(self, _):
        self.checksums = True
        return "0x%04X" % self.mode_word()

    @COMMANDS("Mc")
    def _checksums_off(self, _):
        self.checksums = False
        return "0x%04X" % self.mode_word()

    @COMMANDS("=Please")
    def _reboot(self, _):
        answer = self.values["reboot_reply"]
        if "NIMB" in answer:
            self.values["app"] = "bsl"
            self.lines.clear()
        return answer

    @BOOT_COMMANDS("B")
    def _boot_version(self):
        return self.values["bootloader"]

    @BOOT_COMMANDS("BN")
    def _boot_name(self):
        return self.values["bootloader"]

    @BOOT_COMMANDS("L+ERASE")
    def _erase(self):
        return self.values["erase_reply"]

    @BOOT_COMMANDS("Y")
    def _confirm_erase(self):
        if self.erase_aborts > 0:
            self.erase_aborts -= 1
            return "Abort"
        # The receiver starts once "Ready" is out, as the boot loader does.
        path = self.values["image_path"] or os.devnull
        self.link.after(0.05, lambda: self.link.start_xmodem(XModemReceiver(self.link, path)))
        return "Ready"

    @BOOT_COMMANDS("R")
    def _run(self):
        self.values["app"] = "clock"
        self.lines.clear()
        return self.values["run_reply"] or None

    def xmodem_finished(self, outcome: dict):
        self.loads += 1
        if outcome.get("state") != "done":
            return
        if self.load_errors > 0:
            self.load_errors -= 1
            self.link.reply(b"Unknown error" + CRLF)
        else:
            self.link.reply(b"Load Completed" + CRLF)


def split_checksum(body: str):
    """(body without "*hh", had a checksum, checksum right) for a request body."""
    if len(body) >= 3 and body[-3] == "*":
        digits = body[-2:]
        inner = body[:-3]
        try:
            ok = int(digits, 16) == xor8(inner.encode("latin-1"))
        except ValueError:
            ok = False
        return inner, True, ok
    return body, False, True
