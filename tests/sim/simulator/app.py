"""Command line, start-up and shut-down of one simulated device."""

import argparse
import importlib
import json
import os
import signal
import sys

from .control import Control, Stop
from .lineconf import DEFAULT_LINE, parse_line
from .link import Link
from .loop import Loop
from .records import Events, Transcript
from .transports import PtyTransport, TcpTransport
from .xmodem import LONE_STX_ANSWERS, XModemReceiver

# Personality name -> (module, class); a personality is imported only when used.
PERSONALITIES = {
    "nimb": ("nimb", "Nimb"),
    "t3": ("t3", "T3"),
    "tessel3": ("tessel3", "Tessel3"),
    "tarn": ("tarn", "Tarn"),
    "terminal": ("terminal", "Terminal"),
}


def personality_class(name: str):
    module, cls = PERSONALITIES[name]
    return getattr(importlib.import_module(f"{__package__}.{module}"), cls)


def parse_arguments(argv):
    p = argparse.ArgumentParser(
        prog="devsim.py",
        description="A simulated device for the tests. Events go to stdout as JSON lines, the first "
                    "naming the port or path; JSON control lines are read from stdin (EOF ends the "
                    "simulator). See tests/sim/README.md.")
    p.add_argument("personality", nargs="?", choices=sorted(PERSONALITIES))
    where = p.add_mutually_exclusive_group()
    where.add_argument("--tcp", metavar="HOST:PORT", help="listen there (port 0: any free port)")
    where.add_argument("--pty", metavar="DIR", help="make a socat pty pair: DIR/dev for the program, DIR/sim here")
    p.add_argument("--preset", help="a named unit of the family")
    p.add_argument("--set", action="append", default=[], metavar="KEY=VALUE", help="a device value")
    p.add_argument("--serial", help="the serial number text (same as --set serial=...)")
    p.add_argument("--version", dest="fw_version", metavar="VERSION",
                   help="the firmware version text (same as --set version=...)")
    p.add_argument("--secret", action="append", default=[], metavar="LEVEL=SECRET",
                   help="a shared secret (same as --set secret.LEVEL=...)")
    p.add_argument("--line", default=str(DEFAULT_LINE), metavar="BAUD,FRAME",
                   help="the device's own serial settings on a pty, e.g. 9600,7O2 (default %(default)s)")
    p.add_argument("--mismatch", choices=("garbage", "silent"), default="garbage",
                   help="what the device sends when the program's settings differ")
    p.add_argument("--scenario", action="append", default=[], metavar="NAME[:N]", help="a fault scenario")
    p.add_argument("--transcript", metavar="FILE", help="record every byte in and out")
    p.add_argument("--xmodem", metavar="FILE", help="receive one XMODEM transfer into FILE at once")
    p.add_argument("--xmodem-start", choices=("C", "NAK"), default="C")
    p.add_argument("--lone-stx", choices=LONE_STX_ANSWERS, default="silent")
    p.add_argument("--describe", action="store_true",
                   help="print the personalities, presets, values, scenarios and requests as JSON")
    args = p.parse_args(argv)
    if not args.describe:
        if args.personality is None:
            p.error("a personality is needed")
        if not (args.tcp or args.pty):
            p.error("one of --tcp or --pty is needed")
    return args


def initial_values(args) -> dict:
    values = {}
    for item in args.set:
        key, sep, value = item.partition("=")
        if not sep:
            raise ValueError(f"--set {item!r}: expected KEY=VALUE")
        values[key] = value
    for item in args.secret:
        level, sep, secret = item.partition("=")
        if not sep:
            raise ValueError(f"--secret {item!r}: expected LEVEL=SECRET")
        values[f"secret.{level}"] = secret
    if args.serial is not None:
        values["serial"] = args.serial
    if args.fw_version is not None:
        values["version"] = args.fw_version
    return values


def describe() -> dict:
    out = {}
    for name in PERSONALITIES:
        cls = personality_class(name)
        out[name] = {"presets": sorted(cls.PRESETS), "values": cls.DEFAULTS,
                     "value_prefixes": list(cls.VALUE_PREFIXES),
                     "scenarios": sorted(cls.SCENARIOS), "requests": cls.COMMANDS.names()}
    return out


def _raise_stop(signum, frame):
    raise Stop()


def main(argv=None) -> int:
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    if args.describe:
        print(json.dumps(describe(), indent=2))
        return 0
    events = Events(sys.stdout)
    loop = Loop()
    transcript = transport = None
    try:
        transcript = Transcript(args.transcript, loop.now())
        link = Link(loop, events, transcript, parse_line(args.line), args.mismatch)
        personality = personality_class(args.personality)(link, args.preset, initial_values(args))
        link.personality = personality
        for text in args.scenario:
            link.set_scenario(text)
        if args.tcp:
            host, _, port = args.tcp.rpartition(":")
            transport = TcpTransport(loop, link, host or "127.0.0.1", int(port))
        else:
            transport = PtyTransport(loop, link, args.pty)
        link.transport = transport
    except (ValueError, KeyError, OSError, RuntimeError) as e:
        events.emit("error", message=f"cannot start: {e.args[0] if isinstance(e, KeyError) else e}")
        if transport is not None:
            transport.close()
        return 2

    control = Control(link, personality)
    stdin = sys.stdin.buffer.fileno()

    def read_control():
        data = os.read(stdin, 65536)
        if not data:
            raise Stop()  # whoever started us has gone
        control.feed(data)

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, _raise_stop)
    try:
        loop.watch(stdin, read_control)
    except PermissionError:
        pass  # stdin is a file such as /dev/null: no control lines; a signal stops us
    events.emit("ready", personality=personality.NAME, preset=args.preset, pid=os.getpid(),
                line=str(link.line), **transport.describe())
    if args.xmodem:
        link.start_xmodem(XModemReceiver(link, args.xmodem, args.xmodem_start, args.lone_stx))
    stopped = True
    try:
        loop.run()
        stopped = False  # the loop ends by itself only on unplug
    except Stop:
        pass
    finally:
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, signal.SIG_IGN)
        transport.close()
        transcript.close()
    if stopped:
        events.emit("stopped")
    return 0
