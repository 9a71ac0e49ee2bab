"""The Tessel3 personality on the wire."""

import unittest

from simtest import ETX, STX, SimTestCase


def frame(code: str, unit: str, data: str = None) -> bytes:
    inner = f"{code} {unit}" + ("" if data is None else f" {data}")
    return STX + inner.encode() + ETX


def echo_reply(inner: str, tail: str) -> bytes:
    return STX + f"\r\n{inner}{tail}".encode() + ETX


class Bus(SimTestCase):
    def test_worked_example_and_identity(self):
        sim = self.sim("tessel3", "--version", "2.05", "--set", "product=Varden")
        opening = STX + b"A15 00000 0" + ETX
        self.assertEqual(opening, frame("A15", "00000", "0"))
        self.assertEqual(sim.exchange(opening, ETX), echo_reply("A15 00000 0", "\r\nOK\r\n"))
        identity = sim.exchange(frame("C03", "00000"), ETX)  # the probe: no data field at all
        self.assertTrue(identity.startswith(STX) and identity.endswith(ETX))
        self.assertIn(b"Cesium Standard", identity)
        self.assertIn(b"Version 2.05", identity)

    def test_addressing_and_errors(self):
        sim = self.sim("tessel3", "--set", "unit=00042", "--set", "factory_code=77777",
                       "--set", "factory_commands=A24")
        self.assertEqual(sim.exchange(frame("A15", "00042", "0"), ETX), echo_reply("A15 00042 0", "\r\nOK\r\n"))
        self.assertEqual(sim.silence(frame("A15", "00043", "0"), 0.2), b"")        # another unit's
        self.assertEqual(sim.exchange(frame("A11", "00000", ""), ETX), echo_reply("A11 00000 ", "?\r\n"))
        self.assertEqual(sim.exchange(frame("A24", "12345", ""), ETX), echo_reply("A24 12345 ", "!\r\n"))
        self.assertEqual(sim.exchange(frame("A24", "77777", ""), ETX), STX + b"\r\n1,5,0,2\r\n" + ETX)
        for not_a_frame in (b"\\\r\n", b"\\{id?}", b"\x11\x18*IDN?\r\n", b"C03 00000\x03"):
            self.assertEqual(sim.silence(not_a_frame, 0.1), b"", not_a_frame)

    def test_identification_reply(self):
        sim = self.sim("tessel3", "--preset", "hollin", "--set", "unit=00042", "--set", "message=ABCDE1234",
                       "--set", "dac_gain=256", "--set", "zeeman_rabi=07311")
        content = sim.exchange(frame("D*2", "00000", ""), ETX)[1:-1].decode()
        self.assertTrue(content.startswith("\r\nID00042"))
        self.assertEqual(content[content.index("TXT:") + 4:][:9], "ABCDE1234")
        self.assertEqual(content[content.index("GDAC ") + 5:][:3], "256")
        self.assertEqual(content[content.index("Oz") + 2:][:5], "07311")
        self.assertEqual(content[-9:][:3], "400")

    def test_identification_failures_then_answers(self):
        sim = self.sim("tessel3", "--set", "identify_failures=2")
        for _ in range(2):
            self.assertEqual(sim.exchange(frame("D*2", "00000", ""), ETX), echo_reply("D*2 00000 ", "?\r\n"))
        self.assertIn(b"\r\nID12345", sim.exchange(frame("D*2", "00000", ""), ETX))
        sim.control("reset")  # the failures count again after a reset
        self.assertEqual(sim.exchange(frame("D*2", "00000", ""), ETX), echo_reply("D*2 00000 ", "?\r\n"))

    def test_bytes_after_every_frame(self):
        sim = self.sim("tessel3", "--set", "after_etx=\r\n")
        self.assertEqual(sim.exchange(frame("A15", "00000", "0"), b"\n"),
                         echo_reply("A15 00000 0", "\r\nOK\r\n") + b"\r\n")
        self.assertEqual(sim.exchange(frame("A11", "00000", ""), b"\n"), echo_reply("A11 00000 ", "?\r\n") + b"\r\n")

    def test_scripted_answer_in_timed_pieces(self):
        sim = self.sim("tessel3")
        pieces = [{"data": "\u0002part", "after": 0}, {"data": "ial\u0003", "after": 150}, {"hex": "0d0a", "after": 0}]
        self.assertEqual(sim.control("respond", code="A08", pieces=pieces)["event"], "ok")
        self.assertEqual(sim.exchange(frame("A08", "00000", ""), ETX, timeout=0.1), STX + b"part")
        self.assertEqual(sim.read(b"\n", timeout=1.0), b"ial" + ETX + b"\r\n")
        self.assertEqual(sim.control("respond", code="A08")["event"], "ok")  # back to the usual answer
        self.assertEqual(sim.exchange(frame("A08", "00000", ""), ETX),
                         STX + b"\r\nCurrent Date and Time is 05/17/2024 10:20:30\r\n" + ETX)
        self.assertEqual(sim.control("respond", code="A08", pieces=[{"after": 0}])["event"], "error")

    def test_scripted_scenario_goes_on_at_the_request(self):
        sim = self.sim("tessel3")
        self.assertEqual(sim.control("respond", code="C99", pieces=[{"scenario": "nosuch"}])["event"], "error")
        self.assertEqual(sim.control("respond", code="C99", pieces=[{"scenario": "silent", "after": 0}])["event"],
                         "ok")
        self.assertEqual(sim.exchange(frame("A08", "00000", ""), ETX),
                         STX + b"\r\nCurrent Date and Time is 05/17/2024 10:20:30\r\n" + ETX)
        self.assertEqual(sim.silence(frame("C99", "00000", "1")), b"")
        self.assertEqual(sim.silence(frame("A08", "00000", "")), b"")  # silent from the request on

    def test_unframed_answers_and_lines(self):
        sim = self.sim("tessel3")
        self.assertRegex(sim.exchange(frame("A19", "00000", ""), b"\n"), rb"^Bus Interface [^\x02\x03]*\r\n$")
        sim.control("scenario", name="chatter:20")
        self.assertRegex(sim.read(b"\n"), rb"^Status message \d+\r\n$")


class StatusPolls(SimTestCase):
    def content(self, sim, code):
        return sim.exchange(frame(code, "00000", ""), ETX)[1:-1].decode().strip()

    def test_field_counts_and_stored_baud(self):
        sim = self.sim("tessel3", "--preset", "hollin", "--set", "serial_baud=38400")
        self.assertEqual(len(self.content(sim, "D*4").split(",")), 53)
        settings = self.content(sim, "D*5").split(",")
        self.assertEqual(len(settings), 36)
        self.assertEqual(settings[6], "-27136")
        for count in (52, 54):
            sim.control("scenario", name="fields:%d" % count)
            self.assertEqual(len(self.content(sim, "D*4").split(",")), count)

    def test_labelled_lines_follow_values(self):
        sim = self.sim("tessel3", "--set", "temperature=38.25", "--set", "ocxo_oven=3")
        lines = self.content(sim, "D*1").split("\r\n")
        self.assertEqual(len(lines), 3)
        self.assertEqual((len(lines[0].split(" ")), len(lines[2].split(" "))), (9, 13))
        self.assertEqual(len(lines[0].split(" ")[5]), 27)
        self.assertIn(" T38.2 ", lines[2])
        self.assertIn(" OL ", lines[2])
        sim.control("set", key="power_on_hours", value=777)
        self.assertEqual(self.content(sim, "A14"), "PowerOnHours = 777")
        self.assertTrue(self.content(sim, "C10").endswith("1"))


class Writes(SimTestCase):
    def content(self, sim, code, unit="00000", data=""):
        return sim.exchange(frame(code, unit, data), ETX)[1:-1].decode()

    def test_writes_show_in_the_polls(self):
        sim = self.sim("tessel3", "--set", "clock_set=0")
        cases = [  # (code, data, poll, what the poll then shows)
            ("A06", "03/07/24", "A08", "03/07/2024 10:20:30"),
            ("A07", "09:05:01", "A08", "03/07/2024 09:05:01"),
            ("W01", "+000013", "D*1", " F13 "),
            ("C06", "ABC......", "D*2", "TXT:ABC......"),
            ("A18", "1,12.3", "D*1", " Ct12.3"),
        ]
        for code, data, poll, shown in cases:
            with self.subTest(code=code):
                self.assertNotIn("?", self.content(sim, code, data=data)[-4:])
                self.assertIn(shown, self.content(sim, poll))
        self.assertEqual(self.content(sim, "D*5").strip().split(",")[13], "1")  # the clock is set now
        for code, data in (("A06", "3/7/24"), ("A07", "24:00"), ("W01", "13"), ("C01", "x")):
            with self.subTest(refused=code):
                self.assertEqual(self.content(sim, code, data=data), f"\r\n{code} 00000 {data}?\r\n")

    def test_unit_id_answer_and_new_address(self):
        sim = self.sim("tessel3")
        self.assertEqual(self.content(sim, "C01", data="7"), "Setting UnitId to 7\r\n")
        self.assertIn("\r\nID00007", self.content(sim, "D*2"))
        self.assertEqual(sim.silence(frame("A14", "12345", ""), 0.2), b"")  # the old id is gone

    def test_guarded_codes(self):
        sim = self.sim("tessel3", "--set", "factory_code=24680", "--set", "factory_commands=C05",
                       "--set", "password_commands=C08", "--set", "password=01234")
        cases = [  # (code, unit, security, answered with '!')
            ("C05", "00000", 1, True), ("C05", "24680", 1, False),
            ("C08", "00000", 1, True), ("C08", "01234", 1, False), ("C08", "24680", 1, False),
            ("C08", "00000", 0, False), ("C08", "01234", 0, True),
        ]
        for code, unit, security, refused in cases:
            with self.subTest(code=code, unit=unit, security=security):
                sim.control("set", key="security", value=security)
                reply = self.content(sim, code, unit, "x" if code == "C08" else "09600,8,N,1")
                self.assertEqual(reply.endswith("!\r\n"), refused, reply)

    def test_line_switch_after_the_answer(self):
        sim = self.sim("tessel3")
        self.assertIn("OK", self.content(sim, "C05", data="09600,8,N,1"))
        self.assertEqual(sim.wait_event("serial")["setting"], "9600,8N1")
        self.assertEqual(self.content(sim, "D*5").strip().split(",")[6:10], ["9600", "1", "2", "8"])

    def test_sweep_answers(self):
        sim = self.sim("tessel3")
        self.assertEqual(sim.silence(frame("A04", "00000", "%012X" % 79012346066810), 0.2), b"")
        signal = sim.silence(frame("A04", "00000", "?"), 0.3)
        self.assertGreater(float(signal), 0)
        self.assertEqual(sim.silence(frame("A04", "00000", "off"), 0.3), b"Sweep off")

    def test_factory_tests(self):
        sim = self.sim("tessel3")
        self.assertIn("Test 2 started", self.content(sim, "A02", data="10"))
        sim.control("get", key="test")
        self.assertEqual(sim.all_events("value")[-1]["value"], 2)
        self.assertIn("Test 2 stopped", self.content(sim, "A02", data="0"))


if __name__ == "__main__":
    unittest.main()
