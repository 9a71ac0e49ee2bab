"""The T3 personality on the wire: frames, identity, errors and login."""

import os
import re
import subprocess
import unittest

from simtest import SimTestCase

CRLF = b"\r\n"
SECRET = "invented-level-2-secret"


def xor(data: bytes) -> int:
    value = 0
    for b in data:
        value ^= b
    return value


def request(command: str, *arguments: str, sequence=None, check=True) -> bytes:
    """A request frame as the client builds it."""
    body = command.encode()
    if sequence is not None:
        body += b"#%02X" % sequence
    for argument in arguments:
        if re.fullmatch(r"[-+.0-9Ee]*", argument):
            body += b"," + argument.encode()
        else:
            body += b',"' + argument.replace("\\", "\\\\").replace('"', '\\"').encode() + b'"'
    if check:
        body += b"|%02X" % xor(body)
    return b"\\{" + body + b"}"


def reply(inner: str, check=True) -> bytes:
    body = inner.encode()
    if check:
        body += b"|%02X" % xor(body)
    return b"[" + body + b"]" + CRLF


def openssl_md5(challenge: str, secret: str) -> str:
    out = subprocess.run(["sh", "-c", 'printf \'%s%s\' "$CHALLENGE" "$SECRET" | openssl md5'],
                         env={**os.environ, "CHALLENGE": challenge, "SECRET": secret},
                         capture_output=True, text=True, check=True).stdout
    return out.strip().split()[-1]


class Frames(SimTestCase):
    def test_worked_example(self):
        sim = self.sim("t3", "--set", "param.12=Browse,25.5")
        sent = bytes.fromhex("5C 7B 67 65 74 23 30 37 2C 31 32 7C 37 44 7D")
        self.assertEqual(sent, request("get", "12", sequence=7))
        self.assertEqual(sim.exchange(sent, CRLF), bytes.fromhex("5B 23 30 37 3D 32 35 2E 35 7C 30 35 5D 0D 0A"))

    def test_errors(self):
        sim = self.sim("t3")
        cases = [
            (b"\\{get#05,2|00}", reply("#05!3")),                   # wrong check byte
            (request("nonsense", sequence=9), reply("#09!1")),      # unknown command
            (request("get", "99", sequence=10), reply("#0A!100")),  # unknown parameter
            (request("get", "2", check=False), reply("=25.5", check=False)),
        ]
        for probe, expected in cases:
            self.assertEqual(sim.exchange(probe, CRLF), expected, probe)

    def test_busy_scenario_answers_error_6(self):
        sim = self.sim("t3", "--scenario", "busy:2")
        for sequence in (1, 2):
            self.assertEqual(sim.exchange(request("session?", sequence=sequence), CRLF),
                             reply("#%02X!6" % sequence))
        self.assertEqual(sim.exchange(request("session?", sequence=3), CRLF), reply("#03=0"))
        sim.control("scenario", name="busy:1")
        self.assertEqual(sim.exchange(request("session?", sequence=4), CRLF), reply("#04!6"))

    def test_browsing(self):
        sim = self.sim("t3", "--set", "param.12=Browse Me,25.5,9")
        cases = [
            (("browse", "id"), ",1,2,3,12"),
            (("browse", "name"), ",Status,Temperature,FrequencyOffset,Browse Me"),
            (("browse", "value"), ",0,25.5,0,25.5"),
            (("browse", "attrs"), ",0,0,1,9"),
            (("browse", "attrs", "12"), "9"),
            (("browse", "id", "Browse Me"), "12"),
            (("set", "12", "0.1"), "0.1"),
            (("get", "12"), "0.1"),
            (("upd",), ",1,0,2,25.5,3,0,12,0.1"),
        ]
        for (command, *arguments), payload in cases:
            self.assertEqual(sim.exchange(request(command, *arguments), CRLF), reply("=" + payload),
                             (command, arguments))

    def test_attribute_rules_on_writes(self):
        # Bit 2: never writable; bit 1: writable only at the factory level.
        sim = self.sim("t3", "--set", "param.20=Locked,1,4", "--set", "param.21=Factory,1,2",
                       "--set", "param.22=Open,1,1")
        for level, writable in ((0, {"22"}), (2, {"21", "22"})):
            sim.control("set", key="level", value=level)
            sim.control("reset")
            for number in ("20", "21", "22"):
                answer = sim.exchange(request("set", number, "5"), CRLF)
                expected = reply("=5") if number in writable else reply("!102")
                self.assertEqual(answer, expected, (level, number))

    def test_describe_and_identity_queries(self):
        sim = self.sim("t3", "--set", "describe=Brandvale \"X\"", "--set", "id_hardware=false",
                       "--set", "platform=")
        self.assertEqual(sim.exchange(request("describe?"), CRLF), reply('="Brandvale \\"X\\""'))
        self.assertNotIn(b"h:", sim.exchange(request("id?"), CRLF))
        self.assertEqual(sim.exchange(request("platform?"), CRLF), reply("!1"))


class Detection(SimTestCase):
    def test_backslash_line_and_identity(self):
        sim = self.sim("t3", "--version", "3.2.1", "--set", "hardware=B")
        self.assertEqual(sim.silence(b"\\\r\n", 0.25), b"")
        identity = sim.exchange(b"\\{id?}", CRLF)
        self.assertEqual(identity, b"[=,d:t3,a:clock,h:B,v:3.2.1,s:SIM000001]\r\n")
        sim.control("set", values={"hello": "announce", "hello_text": "boot", "id_refuse": True})
        self.assertEqual(sim.exchange(b"\\\r\n", CRLF), b"[>boot]\r\n")
        self.assertEqual(sim.exchange(b"\\{id?}", CRLF), b"[!1]\r\n")

    def test_announcement_frames(self):
        sim = self.sim("t3")
        sim.control("announce", text="alarm 2")
        self.assertEqual(sim.read(CRLF), b"[>alarm 2]\r\n")
        sim.control("scenario", name="chatter:20")
        self.assertRegex(sim.read(CRLF), rb"^\[>event \d+\]\r\n$")


class Login(SimTestCase):
    def login(self, sim, level, digest_of=None, sequence=None):
        challenge = sim.exchange(request("chap"), CRLF)
        match = re.fullmatch(rb"\[=([0-9a-f]+)\|[0-9A-F]{2}\]\r\n", challenge)
        self.assertIsNotNone(match, challenge)
        challenge = match.group(1).decode()
        digest = openssl_md5(challenge, SECRET if digest_of is None else digest_of)
        return sim.exchange(request("session", str(level), digest), CRLF)

    def test_digest_is_md5_of_challenge_and_secret(self):
        sim = self.sim("t3", "--secret", f"2={SECRET}")
        self.assertEqual(sim.exchange(request("session?"), CRLF), reply("=0"))
        self.assertEqual(self.login(sim, 2), reply("=2"))
        self.assertEqual(sim.exchange(request("session?"), CRLF), reply("=2"))
        self.assertEqual(sim.exchange(request("session", "0"), CRLF), reply("=0"))
        login_events = sim.all_events("login")
        self.assertEqual([(e["level"], e["ok"]) for e in login_events], [(2, True)])

    def test_refusals(self):
        sim = self.sim("t3", "--secret", f"2={SECRET}")
        self.assertEqual(self.login(sim, 2, digest_of="wrong"), reply("!33"))
        self.assertEqual(self.login(sim, 1), reply("!33"))  # no secret for level 1
        # a challenge serves one attempt only
        self.assertEqual(sim.exchange(request("session", "2", openssl_md5("x", SECRET)), CRLF), reply("!33"))
        sim.control("scenario", name="refuse-login")
        self.assertEqual(self.login(sim, 2), reply("=0"))
        sim.control("scenario", name="refuse-login", on=False)
        self.assertEqual(self.login(sim, 2), reply("=2"))

    def test_reset_returns_to_level_0(self):
        sim = self.sim("t3", "--secret", f"2={SECRET}")
        self.assertEqual(self.login(sim, 2), reply("=2"))
        sim.control("reset")
        self.assertEqual(sim.exchange(request("session?"), CRLF), reply("=0"))


if __name__ == "__main__":
    unittest.main()
