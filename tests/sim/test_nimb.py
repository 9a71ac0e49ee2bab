"""The Nimb personality on the wire."""

import unittest

from simtest import SimTestCase
from simulator.checks import xor8
from simulator.nimb import HEADER

CRLF = b"\r\n"
BACKSLASH_LINE = b"\\\r\n"
ID_PROBE = b"\\{id?}"
SILENT = None


def with_sum(text: bytes) -> bytes:
    return text + b"*%02x" % xor8(text) + CRLF


class Presets(SimTestCase):
    """Each preset answers the detection probes as its unit does. Steps are
    (probe, expected): bytes for an exact answer, a tuple (prefix,) for an
    answer that begins so, SILENT for none."""

    TABLE = {
        "v1": [(BACKSLASH_LINE, b"*\r\n"), (b"!6*36\r\n", (HEADER.encode(),)), (b"!M?\r\n", b"*\r\n")],
        "v2": [(BACKSLASH_LINE, b"?\r\n"), (b"6", HEADER.encode() + CRLF)],
        "v3": [(BACKSLASH_LINE, b"Unknown.\r\n"), (b"B\r\n", b"Boot Loader V0.0.1\r\n")],
        "v4": [(BACKSLASH_LINE, b"Unknown.\r\n"), (b"B\r\n", b"Boot Loader V0.0.3\r\n")],
        "v5": [(BACKSLASH_LINE, SILENT), (ID_PROBE, (b"[=,d:nimbb,a:clock,",))],
        "v1-id": [(BACKSLASH_LINE, SILENT), (ID_PROBE, (b"[=,d:nimb,a:clock,",)), (b"!M?\r\n", b"*\r\n")],
        "v2-id": [(ID_PROBE, (b"[=,d:nimb,a:clock,",)), (b"!M?\r\n", b"0x0000\r\n")],
        "bite": [(BACKSLASH_LINE, b"?\r\n"), (b"6", (b"BITE,Version,",))],
        "bsl-old": [(BACKSLASH_LINE, b"Unknown.\r\n"), (b"B\r\n", b"Boot Loader V1.0.0.0\r\n")],
        "ate-loop": [(BACKSLASH_LINE, b"?\r\n"), (b"6", b"?\r\n"), (b"!Mw\r\n", (b"0x",)),
                     (BACKSLASH_LINE, b"?\r\n"), (b"6", b"?\r\n"), (b"!Mw\r\n", (b"0x",))],
    }

    def test_presets_answer_the_probes(self):
        sim = self.sim("nimb")
        for preset, steps in self.TABLE.items():
            with self.subTest(preset=preset):
                self.assertEqual(sim.control("preset", name=preset)["event"], "ok")
                for probe, expected in steps:
                    if expected is SILENT:
                        self.assertEqual(sim.silence(probe, 0.25), b"", probe)
                    elif isinstance(expected, tuple):
                        self.assertTrue(sim.exchange(probe, CRLF).startswith(expected[0]), probe)
                    else:
                        self.assertEqual(sim.exchange(probe, CRLF), expected, probe)

    def test_ate_mode_ends_with_mw_unless_sticky(self):
        sim = self.sim("nimb", "--set", "ate=on")
        self.assertEqual(sim.exchange(b"6", CRLF), b"?\r\n")
        self.assertEqual(sim.exchange(b"!Mw\r\n", CRLF), b"0x0000\r\n")
        self.assertEqual(sim.exchange(b"6", CRLF), HEADER.encode() + CRLF)


class Requests(SimTestCase):
    def test_worked_examples(self):
        sim = self.sim("nimb", "--preset", "v1", "--set", "answer.T?=12.5")
        self.assertEqual(sim.exchange(b"!T?*6b\r\n", CRLF), b"12.5*18\r\n")
        self.assertEqual(sim.exchange(b"!6*36\r\n", CRLF), with_sum(HEADER.encode()))
        self.assertEqual(sim.transcript_bytes("rx"), b"!T?*6b\r\n!6*36\r\n")
        requests = sim.all_events("request")
        self.assertEqual([(e["body"], e["checksum"]) for e in requests], [("T?", True), ("6", True)])

    def test_checksum_errors(self):
        sim = self.sim("nimb", "--preset", "v1", "--set", "answer.T?=12.5")
        cases = [
            (b"!T?\r\n", b"*\r\n"),             # no checksum while one is demanded
            (b"!T?*6c\r\n", b"*\r\n"),          # wrong checksum
            (b"!T?*zz\r\n", b"*\r\n"),          # not hexadecimal
            (b"!Q*51\r\n", b"?\r\n"),  # well-formed, unknown
            (b"!T?*6B\r\n", b"12.5*18\r\n"),    # upper-case digits are fine
        ]
        for probe, expected in cases:
            self.assertEqual(sim.exchange(probe, CRLF), expected, probe)

    def test_reply_checksum_modes(self):
        sim = self.sim("nimb")
        for mode, probe, expected in (("off", b"!6*36\r\n", HEADER.encode() + CRLF),
                                      ("on", b"!6\r\n", with_sum(HEADER.encode())),
                                      ("auto", b"!6\r\n", HEADER.encode() + CRLF)):
            with self.subTest(mode=mode):
                sim.control("set", key="reply_checksum", value=mode)
                self.assertEqual(sim.exchange(probe, CRLF), expected)

    def test_device_checksum_commands(self):
        sim = self.sim("nimb", "--set", "answer.T?=12.5")
        self.assertEqual(sim.exchange(b"!T?\r\n", CRLF), b"12.5\r\n")
        self.assertEqual(sim.exchange(b"!MC\r\n", CRLF), b"0x0010\r\n")
        self.assertEqual(sim.exchange(b"!T?\r\n", CRLF), b"*\r\n")
        self.assertEqual(sim.exchange(b"!Mc*2e\r\n", CRLF), b"0x0000*48\r\n")
        self.assertEqual(sim.exchange(b"!T?\r\n", CRLF), b"12.5\r\n")

    def test_telemetry_line_carries_the_identity(self):
        sim = self.sim("nimb", "--serial", "AB123", "--version", "9.8.7")
        line = sim.exchange(b"!^\r\n", CRLF)
        self.assertEqual(line.count(b","), HEADER.count(","))
        self.assertIn(b",AB123,", line)
        columns = HEADER.split(",")
        fields = line[:-2].split(b",")
        self.assertEqual(fields[columns.index("Ver")], b"9.8.7")
        self.assertEqual(fields[columns.index("SN")], b"AB123")

    def test_boot_loader_refuses_unknown_lines(self):
        sim = self.sim("nimb", "--preset", "v3")
        self.assertEqual(sim.exchange(b"XYZ\r", b"\r\n"), b"Unknown.\r\n")


class Announcements(SimTestCase):
    def test_placed_around_and_inside_replies(self):
        sim = self.sim("nimb", "--set", "answer.T?=12.5")
        for where, expected in (("before", b"<ALARM 3>12.5\r\n"), ("after", b"12.5\r\n<ALARM 3>"),
                                ("inside", b"12<ALARM 3>.5\r\n")):
            self.assertEqual(sim.control("announce", text="ALARM 3", where=where)["event"], "ok")
            self.assertEqual(sim.exchange(b"!T?\r\n", expected[-2:] if where != "after" else b">"),
                             expected, where)
        sim.control("announce", text="ALARM 4")
        self.assertEqual(sim.read(b">"), b"<ALARM 4>")
        self.assertEqual(sim.control("announce", text="x", where="nowhere")["event"], "error")


class BootLoader(SimTestCase):
    def test_reboot_erase_and_run(self):
        sim = self.sim("nimb", "--set", "erase_aborts=1")
        self.assertEqual(sim.exchange(b"!=Please\r\n", CRLF), b"NIMB rebooting\r\n")
        self.assertEqual(sim.exchange(b"BN\r", CRLF), b"Boot Loader V0.0.1\r\n")
        self.assertEqual(sim.exchange(b"L+ERASE\r", CRLF), b"Continue? (Y/N)\r\n")
        self.assertEqual(sim.exchange(b"Y\r", CRLF), b"Abort\r\n")
        self.assertEqual(sim.exchange(b"L+ERASE\r", CRLF), b"Continue? (Y/N)\r\n")
        self.assertEqual(sim.exchange(b"Y\r", CRLF), b"Ready\r\n")

    def test_unit_that_does_not_reboot_stays_in_its_firmware(self):
        sim = self.sim("nimb", "--set", "reboot_reply=OK")
        self.assertEqual(sim.exchange(b"!=Please\r\n", CRLF), b"OK\r\n")
        self.assertEqual(sim.exchange(b"!6\r\n", CRLF), HEADER.encode() + CRLF)

    def test_silent_run_request_returns_to_the_clock_firmware(self):
        sim = self.sim("nimb", "--preset", "v3")
        self.assertEqual(sim.silence(b"R\r", 0.25), b"")
        self.assertEqual(sim.exchange(b"!6\r\n", CRLF), HEADER.encode() + CRLF)

    def test_reply_lines_go_out_apart(self):
        sim = self.sim("nimb", "--set", "line_gap_ms=150", "--set", "answer.FL=a\r\nb")
        self.assertEqual(sim.exchange(b"!FL\r\n", CRLF), b"a\r\n")
        self.assertEqual(sim.exchange(b"", CRLF), b"b\r\n")


if __name__ == "__main__":
    unittest.main()
