"""The terminal personality's flood: numbered lines of a given width, all of
them in order, paced or as fast as the line takes them."""

import time
import unittest

from simtest import SimTestCase


def expected(lines, width, first=0):
    out = b""
    for i in range(first, first + lines):
        head = b"flood %08d" % i
        fill = width - len(head) - 2
        out += head + (b" " + b"x" * (fill - 1) if fill > 0 else b"") + b"\r\n"
    return out


class Flood(SimTestCase):
    def test_every_line_in_order_at_each_width(self):
        for transport_pty in (False, True):
            sim = self.sim("terminal", pty=transport_pty)
            floods = []
            for lines, width in ((1, 16), (3, 17), (500, 64), (2000, 200)):
                with self.subTest(pty=transport_pty, lines=lines, width=width):
                    sim.control("flood", lines=lines, width=width)
                    want = expected(lines, width)
                    got = sim.read(count=len(want), timeout=10.0)
                    self.assertEqual(len(got), len(want))
                    self.assertEqual(got, want)
                    # Nothing follows the last line.
                    self.assertEqual(sim.read(timeout=0.1), b"")
                    floods.append((lines, len(want)))
            self.assertEqual([(e["lines"], e["bytes"]) for e in sim.all_events("flooded")], floods)
            sim.stop()

    def test_a_paced_flood_keeps_its_rate(self):
        sim = self.sim("terminal")
        width, lines, rate = 50, 200, 20000  # 10,000 bytes: half a second
        start = time.monotonic()
        sim.control("flood", lines=lines, width=width, rate=rate)
        want = expected(lines, width)
        got = sim.read(count=len(want), timeout=10.0)
        took = time.monotonic() - start
        self.assertEqual(got, want)
        # Never faster than the rate (one tick's bytes go out at once).
        self.assertGreaterEqual(took, len(want) / rate - 0.02)
        floods = [(e["lines"], e["bytes"]) for e in sim.all_events("flooded")]
        self.assertEqual(floods, [(lines, len(want))])

    def test_a_new_flood_or_a_reset_ends_a_paced_one(self):
        sim = self.sim("terminal")
        sim.control("flood", lines=100000, width=100, rate=10000)
        sim.read(count=2000, timeout=5.0)
        sim.control("reset")
        sim.read(quiet=0.3, timeout=5.0)  # what was queued before the reset
        self.assertEqual(sim.read(timeout=0.3), b"")
        sim.control("flood", lines=2, width=20)
        self.assertEqual(sim.read(count=40, timeout=5.0), expected(2, 20))

    def test_bad_arguments_are_refused(self):
        sim = self.sim("terminal")
        for fields in ({"lines": 0}, {"width": 15}, {"lines": "many"}):
            with self.subTest(**fields):
                self.assertEqual(sim.control("flood", **fields)["event"], "error")
        self.assertEqual(sim.read(timeout=0.2), b"")


if __name__ == "__main__":
    unittest.main()
