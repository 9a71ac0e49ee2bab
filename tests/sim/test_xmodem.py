"""The XMODEM receiver: against lrzsz's sx over a pty pair, and against a
hand-made sender for the corners sx never takes."""

import json
import os
import random
import subprocess
import tempfile
import unittest

from simtest import SimTestCase, ceiling
from simulator.checks import crc16_xmodem, sum8

SOH, STX, EOT, ACK, NAK, CAN, C = b"\x01", b"\x02", b"\x04", b"\x06", b"\x15", b"\x18", b"C"
PAD = b"\x1a"


def block(number: int, data: bytes, crc=True) -> bytes:
    size = 1024 if len(data) > 128 else 128
    data = data.ljust(size, PAD)
    head = (STX if size == 1024 else SOH) + bytes([number & 0xFF, 0xFF - (number & 0xFF)])
    trailer = crc16_xmodem(data).to_bytes(2, "big") if crc else bytes([sum8(data)])
    return head + data + trailer


class WithSx(SimTestCase):
    def transfer(self, sx_options, start):
        sim = self.sim("terminal", pty=True)
        sim.disconnect()  # the line stays at the 57600 baud the helper set
        image = os.path.join(sim.folder, "image.bin")
        payload = random.Random(len(sx_options) * 7 + len(start)).randbytes(3000) + b"end"
        source = os.path.join(sim.folder, "source.bin")
        with open(source, "wb") as f:
            f.write(payload)
        sim.control("xmodem", path=image, start=start)
        dev = sim.ready["path"]
        with open(dev, "rb") as line_in, open(dev, "wb") as line_out:
            result = subprocess.run(["sx", *sx_options, source], stdin=line_in, stdout=line_out,
                                    stderr=subprocess.PIPE, timeout=ceiling(30))
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        done = sim.wait_event("xmodem", state="done", timeout=5)
        with open(image, "rb") as f:
            received = f.read()
        self.assertEqual(received.rstrip(PAD), payload)
        return done, received

    def test_128_byte_blocks_with_crc(self):
        done, received = self.transfer([], "C")
        self.assertEqual(len(received) % 128, 0)
        self.assertEqual(done["blocks"], len(received) // 128)

    def test_1k_blocks(self):
        done, received = self.transfer(["-k"], "C")
        self.assertLess(done["blocks"], len(received) // 128)

    def test_checksum_when_started_with_nak(self):
        done, _ = self.transfer([], "NAK")
        self.assertEqual(done["naks"], 0)


class HandMade(SimTestCase):
    def receiver(self, **options):
        sim = self.sim("terminal")
        self.image = os.path.join(sim.folder, "image.bin")
        sim.control("xmodem", path=self.image, **options)
        return sim

    def test_lone_stx_answers(self):
        data = bytes(range(256)) * 4
        for answer, expected in (("ack", ACK), ("c", C), ("silent", b"")):
            with self.subTest(answer=answer):
                sim = self.receiver(lone_stx=answer)
                self.assertEqual(sim.read(C), C)
                sim.send(STX)
                if expected:
                    self.assertEqual(sim.read(expected, timeout=2.0), expected)
                self.assertEqual(sim.read(timeout=0.3), b"")  # and nothing else
                if answer == "c":
                    sim.send(block(1, data[:128]))  # the sender falls back to 128-byte blocks
                    self.assertEqual(sim.read(ACK), ACK)
                    stored = data[:128]
                else:
                    sim.send(block(1, data)[1:])
                    # with ACK the probe counted as the block's acknowledgement
                    self.assertEqual(sim.read(timeout=0.3), b"" if answer == "ack" else ACK)
                    stored = data
                self.assertEqual(sim.exchange(EOT, ACK), ACK)
                sim.wait_event("xmodem", state="done")
                with open(self.image, "rb") as f:
                    self.assertEqual(f.read(), stored)
                sim.stop()

    def test_bad_blocks_repeats_and_cancel(self):
        sim = self.receiver(start="NAK")
        self.assertEqual(sim.read(NAK), NAK)
        good = block(1, b"first", crc=False)
        broken = good[:-1] + bytes([(good[-1] + 1) & 0xFF])
        self.assertEqual(sim.exchange(broken, NAK), NAK)
        self.assertEqual(sim.exchange(good, ACK), ACK)
        self.assertEqual(sim.exchange(good, ACK), ACK)  # a repeat is acknowledged, not stored twice
        wrong_complement = block(2, b"x", crc=False)[:2] + b"\x00" + block(2, b"x", crc=False)[3:]
        self.assertEqual(sim.exchange(wrong_complement, NAK), NAK)
        self.assertEqual(sim.exchange(CAN + CAN, ACK), ACK)
        cancelled = sim.wait_event("xmodem", state="cancelled")
        self.assertEqual((cancelled["blocks"], cancelled["naks"]), (1, 2))
        self.assertFalse(os.path.exists(self.image))
        # the terminal has the line again
        sim.control("set", key="echo", value=True)
        self.assertEqual(sim.exchange(b"hi", b"hi"), b"hi")

    def test_out_of_sequence_block_ends_the_transfer(self):
        sim = self.receiver()
        sim.read(C)
        self.assertEqual(sim.exchange(block(3, b"three"), CAN + CAN), CAN + CAN)
        sim.wait_event("xmodem", state="out-of-sequence")

    def test_a_hold_keeps_the_transfer_in_the_middle(self):
        sim = self.receiver()
        sim.control("xmodem-hold", blocks=2)
        sim.read(C)
        self.assertEqual(sim.exchange(block(1, b"one"), ACK), ACK)
        sim.send(block(2, b"two"))
        held = sim.wait_event("xmodem", state="held")
        self.assertEqual(held["blocks"], 2)
        self.assertEqual(sim.silence(block(2, b"two")), b"")  # the sender's repeat waits too
        sim.control("xmodem-hold", blocks=0)
        self.assertEqual(sim.read(ACK), ACK)
        self.assertEqual(sim.wait_event("xmodem", state="released")["blocks"], 2)
        self.assertEqual(sim.read(timeout=0.3), b"")  # one acknowledgement for the held block
        self.assertEqual(sim.exchange(EOT, ACK), ACK)
        done = sim.wait_event("xmodem", state="done")
        self.assertEqual(done["blocks"], 2)
        with open(self.image, "rb") as f:
            self.assertEqual(f.read(), b"one".ljust(128, PAD) + b"two".ljust(128, PAD))
        for bad in (-1, "2", True):
            with self.subTest(blocks=bad):
                sim.send_raw_control('{"cmd": "xmodem-hold", "blocks": %s}' % json.dumps(bad))
                self.assertIn("whole number", sim.wait_event("error")["message"])

    def test_start_from_the_command_line(self):
        folder = tempfile.TemporaryDirectory(prefix="devsim-image-")
        self.addCleanup(folder.cleanup)
        image = os.path.join(folder.name, "image.bin")
        sim = self.sim("terminal", "--xmodem", image, "--xmodem-start", "NAK")
        # the first NAK went out before the connection: the next one comes a second later
        self.assertEqual(sim.read(NAK, timeout=2.5), NAK)
        sim.send(block(1, b"abc", crc=False))
        self.assertEqual(sim.read(ACK), ACK)
        self.assertEqual(sim.exchange(EOT, ACK), ACK)
        sim.wait_event("xmodem", state="done")
        with open(image, "rb") as f:
            self.assertEqual(f.read(), b"abc".ljust(128, PAD))


if __name__ == "__main__":
    unittest.main()
