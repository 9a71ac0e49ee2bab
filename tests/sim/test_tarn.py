"""The Tarn personality on the wire, and the line settings of a pty."""

import subprocess
import termios
import unittest

from simtest import CAN, XON, SimTestCase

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
