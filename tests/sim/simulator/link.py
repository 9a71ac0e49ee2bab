"""The wire between a personality and its transport.

Everything the device sends goes through one queue, in order: the fault
scenarios shape it on the way in (late, split, double, slow) and on the way
out (silent, garbage, a line-settings mismatch, drop-after), and the
transcript records what really went out. Everything received is recorded,
checked against the line settings and handed to the XMODEM receiver while
one runs, else to the personality.
"""

import os
import signal
import traceback
from collections import deque

from . import scenarios
from .lineconf import FramedSetting, GarbageSource, LineSetting

# Kinds of output: a reply is shaped by late/split/double; an echo or a
# protocol control byte goes out as soon as what is queued before it.
REPLY, ECHO, UNSOLICITED, CONTROL = "reply", "echo", "unsolicited", "control"

DEFAULT_SPLIT_MS = 50
DEFAULT_CHATTER_MS = 250
RETRY_WRITE_S = 0.005
# What a hung ("mute") unit holds of what reaches it; later bytes are lost,
# as in a full receive buffer.
HOLD_LIMIT = 4096


class Link:
    def __init__(self, loop, events, transcript, line: LineSetting, mismatch: str = "garbage"):
        self.loop = loop
        self.events = events
        self.transcript = transcript
        self.line = line
        self.mismatch = mismatch
        self.transport = None
        self.personality = None
        self.xmodem = None
        # Blocks an XMODEM receiver acknowledges before it holds the next
        # acknowledgement (0: never); set by the "xmodem-hold" control line.
        self.xmodem_hold = 0
        self._active = {}
        self._queue = deque()  # [due, bytes, kind, shaped]
        self._pump_timer = None
        self._garbage = GarbageSource()
        self._last_seen = None
        self._declared_frame = None  # (bits, parity, stop) a test declared for the program's end
        self._sent_since_drop = 0
        self._chatter_timer = None
        self._chatter_count = 0
        self._held = bytearray()   # what reached a hung unit
        self._ends = {}            # scenario name -> the timer that switches it off

    # ---- for personalities --------------------------------------------

    def reply(self, data: bytes):
        """One answer to a request: late, split and double apply."""
        if not data:
            return
        delay = self._active.get("late") or 0
        if "double" in self._active:
            data = data + data
        if "split" in self._active and len(data) > 1:
            gap = self._active["split"]
            gap = DEFAULT_SPLIT_MS if gap is None else gap
            half = len(data) // 2
            self._enqueue(data[:half], REPLY, delay / 1000.0)
            self._enqueue(data[half:], REPLY, (delay + gap) / 1000.0)
            return
        self._enqueue(data, REPLY, delay / 1000.0)

    def echo(self, data: bytes):
        self._enqueue(data, ECHO, 0.0)

    def unsolicited(self, data: bytes):
        self._enqueue(data, UNSOLICITED, 0.0)

    def control_bytes(self, data: bytes):
        self._enqueue(data, CONTROL, 0.0)

    def event(self, name: str, **fields):
        self.events.emit(name, **fields)

    def after(self, seconds: float, callback):
        return self.loop.after(seconds, callback)

    def cancel(self, handle):
        self.loop.cancel(handle)

    def now(self) -> float:
        return self.loop.now()

    def queued(self) -> int:
        """How many pieces of output wait to go out."""
        return len(self._queue)

    def scenario(self, name: str):
        """(True, number or None) while the scenario is on, else (False, None)."""
        if name in self._active:
            return True, self._active[name]
        return False, None

    def start_xmodem(self, receiver):
        """Hands all received bytes to receiver.feed() until it calls xmodem_finished()."""
        self.xmodem = receiver
        receiver.start()

    def xmodem_finished(self, receiver, outcome: dict):
        if self.xmodem is receiver:
            self.xmodem = None
        if self.personality is not None:
            self.personality.xmodem_finished(outcome)

    # ---- for the transport --------------------------------------------

    def received(self, data: bytes):
        setting = self._observe_setting()
        self.transcript.record("rx", data, **({"line": str(setting)} if setting is not None else {}))
        if setting is not None and not setting.matches(self.line):
            # A device at other settings makes no sense of the request either.
            if self.mismatch == "garbage":
                self._enqueue(self._garbage.take(len(data)), REPLY, 0.0)
            return
        self.take_in(data)

    def take_in(self, data: bytes):
        """Bytes the unit reads as though they came from the line: held
        while it is hung, else handed on."""
        if "mute" in self._active:
            self._held += data[:max(0, HOLD_LIMIT - len(self._held))]
            return
        try:
            if self.xmodem is not None:
                self.xmodem.feed(data)
            elif self.personality is not None:
                self.personality.receive(data)
        except Exception as e:  # a fault of the simulator itself: report it, keep serving
            self.event("error", message=f"internal: {type(e).__name__}: {e}", traceback=traceback.format_exc())

    def peer_lost(self):
        """The program's connection went away: nothing queued can reach it.
        What the unit has taken in stays: a request half received on one
        connection is completed by the bytes of the next."""
        self._queue.clear()

    # ---- for control lines --------------------------------------------

    def set_scenario(self, text: str, on: bool = True, for_ms=None):
        """Switches a scenario on or off; with for_ms, one switched on goes
        off by itself that many ms later (a "scenario-off" event)."""
        family = getattr(self.personality, "SCENARIOS", {})
        # Switching off needs the name only: "late" goes off without its number.
        name, number = scenarios.parse(text, family) if on else (scenarios.parse_name(text, family), None)
        if for_ms is not None and (not on or name in scenarios.ACTIONS or for_ms < 0):
            raise ValueError("for: a number of ms, for a scenario switched on")
        if name in scenarios.ACTIONS:
            if on:
                self.unplug() if name == "unplug" else self.reset()
            return name
        self.loop.cancel(self._ends.pop(name, None))
        if not on:
            self._active.pop(name, None)
        else:
            self._active[name] = number
            if name == "drop-after":
                self._sent_since_drop = 0
            if for_ms is not None:
                self._ends[name] = self.loop.after(for_ms / 1000.0, lambda: self._end_scenario(name))
        if name == "mute" and not on:
            self._wake()
        if name == "chatter":
            self._restart_chatter()
        if name in family and self.personality is not None:
            self.personality.scenario_changed(name, on, number)
        return name

    def _end_scenario(self, name: str):
        self._ends.pop(name, None)
        if name in self._active:
            self.set_scenario(name, on=False)
            self.event("scenario-off", scenario=name)

    def _wake(self):
        # A hung unit comes back and reads what waited in its input first.
        held, self._held = bytes(self._held), bytearray()
        if held:
            self.take_in(held)

    def clear_scenarios(self):
        # By their full text: a scenario that takes a number is named with it.
        for text in self.active_scenarios():
            self.set_scenario(text, on=False)

    def active_scenarios(self) -> list:
        return [name if arg is None else f"{name}:{arg}" for name, arg in sorted(self._active.items())]

    def set_line(self, line: LineSetting = None, mismatch: str = None):
        if line is not None:
            self.line = line
            self._last_seen = None  # report the program's settings again, against the new ones
        if mismatch is not None:
            if mismatch not in ("garbage", "silent"):
                raise ValueError("mismatch is garbage or silent")
            self.mismatch = mismatch

    def declare_frame(self, frame):
        """(bits, parity, stop) of the program's end from now on, where the
        pty keeps only the baud; None: the pty's own stop bits again."""
        self._declared_frame = frame

    def reset(self):
        """Power-on state: the device forgets what it was doing."""
        self._queue.clear()
        self._held.clear()
        if self.xmodem is not None:
            self.xmodem.abandon()
            self.xmodem = None
        self.event("reset")
        if self.personality is not None:
            self.personality.reset()
            self.personality.power_on()

    def unplug(self):
        self._queue.clear()
        self.event("unplugged")
        if self.transport is not None:
            self.transport.unplug()
        self.loop.stop()

    def inject(self, data: bytes):
        self.unsolicited(data)

    def close_connection(self, how: str):
        """The device ends the program's connection and lives on: "close"
        (TCP: an orderly close; a pty: the line hangs up and a new one comes
        up at the same path) or "reset" (TCP only: a reset)."""
        if how not in ("close", "reset"):
            raise ValueError("how is close or reset")
        self._queue.clear()
        self.transport.close_connection(how == "reset")

    def die(self):
        """The process ends at once, as a crash would: nothing is cleaned up
        by the simulator (the system closes its sockets; socat, told of its
        parent's end, takes the pty down)."""
        self.event("dying", pid=os.getpid())
        os.kill(os.getpid(), signal.SIGKILL)

    # ---- the output queue ---------------------------------------------

    def _enqueue(self, data: bytes, kind: str, delay: float):
        if not data:
            return
        due = self.loop.now() + delay
        if self._queue:
            due = max(due, self._queue[-1][0])
        slow = self._active.get("slow")
        if slow:
            for i in range(len(data)):
                self._queue.append([due + i * slow / 1000.0, data[i:i + 1], kind, False])
        else:
            self._queue.append([due, data, kind, False])
        self._schedule_pump()

    def _schedule_pump(self):
        if self._pump_timer is not None or not self._queue:
            return
        self._pump_timer = self.loop.at(self._queue[0][0], self._pump)

    def _pump(self):
        self._pump_timer = None
        while self._queue and self._queue[0][0] <= self.loop.now():
            item = self._queue[0]
            if not item[3]:
                item[1] = self._shape(item[1])
                item[3] = True
                if item[1] is None:
                    self._queue.popleft()
                    continue
            if not self._write(item):
                self._pump_timer = self.loop.after(RETRY_WRITE_S, self._pump)
                return
            if not self.loop.running:
                return
        self._schedule_pump()

    def _shape(self, data: bytes):
        if "silent" in self._active or "mute" in self._active:
            return None
        setting = self._observe_setting()
        if setting is not None and not setting.matches(self.line):
            return None if self.mismatch == "silent" else self._garbage.take(len(data))
        if "garbage" in self._active:
            return self._garbage.take(len(data))
        return data

    def _write(self, item) -> bool:
        """Writes the head item; False when the transport took only part of it."""
        data = item[1]
        limit = None
        if "drop-after" in self._active:
            limit = self._active["drop-after"] - self._sent_since_drop
            data = data[:limit]
        written = self.transport.write(data) if data else 0
        if written is None:  # nobody connected: the bytes go nowhere
            self._done_with(item)
            return True
        self.transcript.record("tx", data[:written])
        self._sent_since_drop += written
        if written < len(data):
            item[1] = item[1][written:]
            return False
        if limit is not None and self._sent_since_drop >= self._active["drop-after"]:
            self._drop()
            return True
        self._done_with(item)
        return True

    def _done_with(self, item):
        # A write that finds the peer gone has already emptied the queue.
        if self._queue and self._queue[0] is item:
            self._queue.popleft()

    def _drop(self):
        count = self._active.pop("drop-after")
        self._queue.clear()
        self.event("dropped", after=count)
        self.transport.drop()

    def _observe_setting(self):
        setting = self.transport.program_setting() if self.transport is not None else None
        if setting is not None and self._declared_frame is not None:
            setting = FramedSetting(setting.baud, *self._declared_frame, setting)
        if setting is not None and setting != self._last_seen:
            self._last_seen = setting
            self.event("line", match=setting.matches(self.line), own=str(self.line), **setting.as_event())
        return setting

    # ---- chatter ------------------------------------------------------

    def _restart_chatter(self):
        self.loop.cancel(self._chatter_timer)
        self._chatter_timer = None
        if "chatter" in self._active:
            self._chatter_timer = self.loop.after(self._chatter_interval(), self._chatter)

    def _chatter_interval(self) -> float:
        ms = self._active.get("chatter")
        return (DEFAULT_CHATTER_MS if ms is None else max(ms, 1)) / 1000.0

    def _chatter(self):
        self._chatter_timer = None
        if "chatter" not in self._active:
            return
        self._chatter_count += 1
        if self.personality is not None:
            self.unsolicited(self.personality.chatter_text(self._chatter_count))
        self._chatter_timer = self.loop.after(self._chatter_interval(), self._chatter)
