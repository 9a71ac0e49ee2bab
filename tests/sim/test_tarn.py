"""The Tarn personality on the wire, and the line settings of a pty."""

import subprocess
import termios
import time
import unittest

from simtest import CAN, EVENT_TIMEOUT, XON, SimTestCase, ceiling

PROBE = XON + CAN + b"*IDN?\r\n"
PROMPT_END = b"> "


class Scpi(SimTestCase):
    def test_identity_probe_for_both_makers(self):
        sim = self.sim("tarn", "--serial", "S-1", "--version", "4.2")
        for preset, maker in (("quellstar", b"QUELLSTAR  ,Tarn"), ("kestrelmoor", b"KESTRELMOOR,Tarn")):
            sim.control("preset", name=preset)
            answer = sim.exchange(PROBE, PROMPT_END)
            self.assertTrue(answer.startswith(b"*IDN?\r\n" + maker), answer)
            self.assertTrue(answer.endswith(b",S-1,4.2\r\nTARN1> "), answer)

    def test_error_prompt_until_cleared(self):
        sim = self.sim("tarn")
        self.assertEqual(sim.exchange(b"BOGUS:CMD\r\n", PROMPT_END), b"BOGUS:CMD\r\nE-113> ")
        self.assertEqual(sim.exchange(b"*IDN?\r\n", PROMPT_END)[-7:], b"E-113> ")
        self.assertEqual(sim.exchange(b"*CLS\r\n", PROMPT_END), b"*CLS\r\nTARN1> ")
        self.assertEqual(sim.exchange(b"SYST:ERR?\r\n", PROMPT_END), b'SYST:ERR?\r\n0,"No error"\r\nTARN1> ')

    def test_compound_lines(self):
        sim = self.sim("tarn", "--set", "tube=T9(H)")
        line = b"SYST:REM 1;:DIAG:LOG:VERB DIS;:SYST:REM?;:DIAG:CBTS?\r\n"
        self.assertEqual(sim.exchange(line, PROMPT_END), line + b'1;"T9(H)"\r\nTARN1> ')
        self.assertEqual(sim.exchange(b"system:remote off;REM?\r\n", PROMPT_END),
                         b"system:remote off;REM?\r\n0\r\nTARN1> ")

    def test_echo_xon_can_and_echo_off(self):
        sim = self.sim("tarn")
        self.assertEqual(sim.exchange(b"*ID" + XON + b"N?" + CAN + b"*CLS\r\n", PROMPT_END),
                         b"*IDN?*CLS\r\nTARN1> ")
        sim.control("preset", name="quiet")
        answer = sim.exchange(PROBE, PROMPT_END)
        self.assertTrue(answer.startswith(b"QUELLSTAR  ,Tarn"), answer)


class Queries(SimTestCase):
    """The queries the program polls, each with its number of answers, and
    the settings behind them."""

    POLLS = [
        (b"DIAG:CONT?;STAT?;STAT:SUPP?;:STAT:OPER:COND?;:STAT:QUES:COND?", 5),
        (b"PTIM:MJD?;TIME?", 2),
        (b"ROSC:FREQ1?;FREQ2?;STE?", 3),
        (b"PTIM:STAN?;LEAP:STAT?;DUR?;MJD?", 4),
        (b"SYST:REM?", 1),
        (b"SYST:COMM:SER:BAUD?;BITS?;PAR?;SBIT?", 4),
        (b"DISP:ENAB?", 1),
        (b"DIAG:GAIN?;RFAM?;TEMP?;CURR:BEAM?;CFI?;PUMP?;:DIAG:VOLT:COV?;EMUL?;HWI?;MSP?;PLL?;ROSC?;SUPP?;"
         b":ROSC:CONT?", 14),
    ]

    def reply(self, sim, line):
        answer = sim.exchange(line + b"\r\n", PROMPT_END)
        self.assertTrue(answer.startswith(line + b"\r\n"), answer)
        self.assertTrue(answer.endswith(b"\r\nTARN1> "), answer)
        return answer[len(line) + 2:-len(b"\r\nTARN1> ")]

    def test_every_poll_gets_its_answers(self):
        sim = self.sim("tarn", "--set", "mjd=60123", "--set", "time=1,2,3")
        for line, count in self.POLLS:
            with self.subTest(line=line):
                self.assertEqual(len(self.reply(sim, line).split(b";")), count)
        self.assertEqual(self.reply(sim, b"PTIM:MJD?;TIME?"), b"60123;1,2,3")
        self.assertEqual(self.reply(sim, b"DIAG:CONT?;STAT?"), b'ON;"OK"')
        self.assertEqual(self.reply(sim, b"SYST:COMM:SER:BAUD?;BITS?;PAR?;SBIT?"), b"57600;8;NONE;1")

    def test_settings_need_remote_mode(self):
        sim = self.sim("tarn")
        self.assertEqual(sim.exchange(b"PTIM:STAN 1\r\n", PROMPT_END), b"PTIM:STAN 1\r\nE+201> ")
        self.assertEqual(sim.exchange(b"SYST:REM 1;*CLS;:PTIM:STAN 1;STAN?\r\n", PROMPT_END),
                         b"SYST:REM 1;*CLS;:PTIM:STAN 1;STAN?\r\n1\r\nTARN1> ")
        writes = [
            (b"ROSC:STE 1.000000e-12;STE?", b"1.000000e-12"),
            (b"ROSC:FREQ2 5.0E+06;FREQ2?", b"5.000000E+06"),
            (b"PTIM 1,1,1;PTIM?", b"1,1,1"),
            (b"PTIM:LEAP:MJD 60000;MJD?;DUR 61;:PTIM:LEAP 1;LEAP?", b"60000;1"),
            (b"PTIM:MJD 60001;MJD?", b"60001"),
            (b"DISP:ENAB 0;ENAB?", b"0"),
        ]
        for line, answer in writes:
            with self.subTest(line=line):
                self.assertEqual(self.reply(sim, line), answer)

    def test_serial_line_switches_the_units_own_settings(self):
        sim = self.sim("tarn")
        line = b"SYST:REM 1;:SYST:COMM:SER:BAUD 4800;BITS 7;PAR ODD;SBIT 2"
        self.assertEqual(sim.exchange(line + b"\r\n", PROMPT_END), line + b"\r\nTARN1> ")
        self.assertEqual(sim.wait_event("serial")["setting"], "4800,7O2")
        # The port takes the new settings once the reply has gone out at the
        # old ones.
        deadline = time.monotonic() + ceiling(EVENT_TIMEOUT)
        while True:
            sim.control("state")
            line = sim.all_events("state")[-1]["line"]
            if line == "4800,7O2" or time.monotonic() > deadline:
                break
        self.assertEqual(line, "4800,7O2")

    def test_settings_refused(self):
        sim = self.sim("tarn", "--scenario", "refuse-settings")
        self.assertEqual(sim.exchange(b"SYST:REM 1\r\n", PROMPT_END), b"SYST:REM 1\r\nTARN1> ")
        self.assertEqual(sim.exchange(b"DISP:ENAB 0\r\n", PROMPT_END), b"DISP:ENAB 0\r\nE-221> ")
        self.assertEqual(sim.exchange(b"*CLS;DISP:ENAB?\r\n", PROMPT_END), b"*CLS;DISP:ENAB?\r\n1\r\nTARN1> ")

    def test_noise_ahead_of_the_echo(self):
        sim = self.sim("tarn", "--scenario", "noise-before-echo")
        self.assertEqual(sim.exchange(b"SYST:REM?\r\n", PROMPT_END), b"#~noise~#SYST:REM?\r\n0\r\nTARN1> ")


class LineSettings(SimTestCase):
    def test_device_at_9600_7o2(self):
        sim = self.sim("tarn", "--line", "9600,7O2", pty=True, connect=False)
        dev = sim.ready["path"]
        # stty reports that the pty kept neither cs7 nor parity; the baud and
        # the stop bits, which the simulator compares, do stick.
        subprocess.run(["stty", "-F", dev, "9600", "cs7", "parenb", "parodd", "cstopb"], capture_output=True)
        sim.connect(keep_settings=True)
        answer = sim.exchange(PROBE, PROMPT_END)
        self.assertTrue(answer.startswith(b"*IDN?\r\nQUELLSTAR  ,Tarn"), answer)

        subprocess.run(["stty", "-F", dev, "57600", "cs8", "-parenb", "-parodd", "-cstopb"], check=True)
        sim.send(PROBE)
        garbage = sim.read(count=len(PROBE), timeout=2.0)
        self.assertEqual(len(garbage), len(PROBE))
        self.assertEqual(sim.read(timeout=0.1), b"")
        self.assertFalse(any(b in garbage for b in b"\r\n>"), garbage)
        self.assertNotIn(b"IDN", garbage)

        lines = [(e["setting"], e["match"]) for e in sim.all_events("line")]
        self.assertEqual(lines, [("9600,**2", True), ("57600,**1", False)])
        requests = [e["text"] for e in sim.all_events("request")]
        self.assertEqual(requests, ["*IDN?"])

    def test_mismatch_silent(self):
        sim = self.sim("tarn", "--line", "9600,8N1", "--mismatch", "silent", pty=True)
        self.assertEqual(sim.silence(PROBE, 0.3), b"")  # the helper connects at 57600
        sim.control("line", setting="57600,8N1")
        self.assertTrue(sim.exchange(PROBE, PROMPT_END).endswith(b"TARN1> "))
        self.assertEqual(sim.transcript_bytes("rx"), PROBE + PROBE)

    def test_declared_frame(self):
        # A pty cannot carry 7O2; a test declares the frame, the pty keeps the baud.
        sim = self.sim("tarn", "--line", "9600,7O2", pty=True, connect=False)
        sim.connect(keep_settings=True)
        sim.set_line(termios.B9600)
        self.assertNotIn(b"IDN", self.noise(sim))  # 9600,**1 is not 7O2
        sim.control("line", frame="7O2")
        self.assertTrue(sim.exchange(PROBE, PROMPT_END).startswith(b"*IDN?\r\nQUELLSTAR  ,Tarn"))
        sim.set_line(termios.B19200, stop_bits=2)
        self.assertNotIn(b"IDN", self.noise(sim))  # the baud still counts
        sim.control("line", frame="")
        sim.set_line(termios.B9600, stop_bits=2)
        self.assertTrue(sim.exchange(PROBE, PROMPT_END).endswith(b"TARN1> "))

        events = [(e["setting"], e.get("tty"), e["match"]) for e in sim.all_events("line")]
        self.assertEqual(events, [("9600,**1", None, False), ("9600,7O2", "9600,**1", True),
                                  ("19200,7O2", "19200,**2", False), ("9600,**2", None, True)])
        rx = [(r["line"], r["data"].encode("latin-1")) for r in sim.transcript() if r["dir"] == "rx"]
        self.assertEqual([line for line, _ in rx], ["9600,**1", "9600,7O2", "19200,7O2", "9600,**2"])
        self.assertTrue(all(data == PROBE for _, data in rx), rx)

        self.assertEqual(sim.control("line", frame="9X1")["event"], "error")

    @staticmethod
    def noise(sim):
        sim.send(PROBE)
        return sim.read(count=len(PROBE), timeout=2.0)


if __name__ == "__main__":
    unittest.main()
