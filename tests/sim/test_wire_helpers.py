"""The simulator's wire helpers, without a process."""

import unittest

import simtest  # noqa: F401  (puts the simulator package on the path)
from simulator.checks import crc16_xmodem, sum8, xor8
from simulator.lineconf import GARBAGE_BYTES, GarbageSource, LineSetting, SeenSetting, parse_line
from simulator.nimb import split_checksum
from simulator.personality import LineAssembler, coerce
from simulator.scenarios import parse as parse_scenario
from simulator.t3 import parse_frame, quote_payload
from simulator.tarn import Tarn, split_commands


class Checks(unittest.TestCase):
    def test_crc16_check_value(self):
        self.assertEqual(crc16_xmodem(b"123456789"), 0x31C3)

    def test_xor_and_sum(self):
        self.assertEqual(xor8(b"T?"), 0x6B)
        self.assertEqual(xor8(b"12.5"), 0x18)
        self.assertEqual(sum8(bytes([0xFF, 0x02])), 0x01)


class Garbage(unittest.TestCase):
    def test_noise_holds_no_framing_byte_and_repeats(self):
        noise = GarbageSource().take(2000)
        self.assertEqual(noise, GarbageSource().take(2000))
        for framing in b"\x02\x03\x06\x08\x09\x0a\x0d\x11\x13\x15\x18":
            self.assertNotIn(framing, noise)
        self.assertTrue(all(b < 0x20 or b >= 0x7F for b in noise))
        self.assertGreater(len(set(noise)), len(GARBAGE_BYTES) // 2)

    def test_never_empty(self):
        self.assertEqual(len(GarbageSource().take(0)), 1)


class LineSettings(unittest.TestCase):
    def test_parse(self):
        cases = {
            "9600,7O2": LineSetting(9600, 7, "O", 2),
            "57600": LineSetting(57600),
            "115200,8,n,1": LineSetting(115200),
            " 300 , 7E1": LineSetting(300, 7, "E", 1),
        }
        for text, expected in cases.items():
            self.assertEqual(parse_line(text), expected, text)
        for bad in ("", "fast", "9600,9N1", "9600,8X1", "9600,8N3"):
            with self.assertRaises(ValueError, msg=bad):
                parse_line(bad)

    def test_seen_settings_compare_baud_and_stop_bits(self):
        own = LineSetting(9600, 7, "O", 2)
        self.assertTrue(SeenSetting(9600, 2).matches(own))
        self.assertFalse(SeenSetting(9600, 1).matches(own))
        self.assertFalse(SeenSetting(57600, 2).matches(own))
        self.assertEqual(str(SeenSetting(9600, 2)), "9600,**2")


class NimbFrames(unittest.TestCase):
    def test_split_checksum(self):
        self.assertEqual(split_checksum("T?*6b"), ("T?", True, True))
        self.assertEqual(split_checksum("6*36"), ("6", True, True))
        self.assertEqual(split_checksum("Mw*3A"), ("Mw", True, True))
        self.assertEqual(split_checksum("T?*6c"), ("T?", True, False))
        self.assertEqual(split_checksum("T?*zz"), ("T?", True, False))
        self.assertEqual(split_checksum("T?"), ("T?", False, True))


class T3Frames(unittest.TestCase):
    def test_worked_request(self):
        request = parse_frame(b"get#07,12|7D")
        self.assertEqual((request.command, request.sequence, request.arguments), ("get", 7, ["12"]))
        self.assertTrue(request.checked and request.check_ok)
        self.assertFalse(parse_frame(b"get#07,12|7E").check_ok)

    def test_quoted_arguments(self):
        request = parse_frame(b'set,"a,b|c","x\\ty\\"z\\\\",,-1.5E3')
        self.assertEqual(request.arguments, ["a,b|c", 'x\ty"z\\', "", "-1.5E3"])
        self.assertFalse(request.checked)
        self.assertIsNone(request.sequence)

    def test_payload_quoting(self):
        self.assertEqual(quote_payload("25.5"), "25.5")
        self.assertEqual(quote_payload('a"b\tc'), '"a\\"b\\tc"')


class Scpi(unittest.TestCase):
    def test_header_forms(self):
        table = Tarn.COMMANDS
        for header in (["SYST", "REM"], ["system", "remote"], ["Syst", "REMote"]):
            handler, pattern = table.match(header)
            self.assertEqual(pattern, "SYSTem:REMote", header)
        self.assertEqual(table.match(["SYST", "REM?"])[1], "SYSTem:REMote?")
        self.assertEqual(table.match(["SYSTE", "REM"]), (None, None))
        self.assertEqual(table.match(["*idn?"])[1], "*IDN?")

    def test_split_commands(self):
        self.assertEqual(split_commands('*CLS;SYST:REM 1; :A "x;y"'), ["*CLS", "SYST:REM 1", ':A "x;y"'])


class Helpers(unittest.TestCase):
    def test_line_assembler_ends(self):
        lines = LineAssembler(ends=b"\r\n")
        out = [lines.feed(b) for b in b"ab\r\ncd\ref\n"]
        self.assertEqual([x for x in out if x is not None], [b"ab", b"cd", b"ef"])

    def test_coerce(self):
        self.assertIs(coerce("off", True), False)
        self.assertEqual(coerce("7", 0), 7)
        with self.assertRaises(ValueError):
            coerce("maybe", False)

    def test_scenario_names(self):
        family = {"busy": (True, "")}
        self.assertEqual(parse_scenario("slow:5", family), ("slow", 5))
        self.assertEqual(parse_scenario("split", family), ("split", None))
        self.assertEqual(parse_scenario("busy:2", family), ("busy", 2))
        for bad in ("slow", "double:3", "nonsense", "late:-1", "busy", "late:x"):
            with self.assertRaises(ValueError, msg=bad):
                parse_scenario(bad, family)


if __name__ == "__main__":
    unittest.main()
