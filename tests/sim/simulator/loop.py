"""A single-threaded loop: file descriptors through `selectors`, timers by heap."""

import heapq
import itertools
import selectors
import time


class Loop:
    def __init__(self):
        self.selector = selectors.DefaultSelector()
        self._timers = []
        self._order = itertools.count()
        self._cancelled = set()
        self.running = True

    @staticmethod
    def now() -> float:
        return time.monotonic()

    def watch(self, fileobj, callback):
        """Calls callback() whenever fileobj is readable."""
        self.selector.register(fileobj, selectors.EVENT_READ, callback)

    def unwatch(self, fileobj):
        try:
            self.selector.unregister(fileobj)
        except (KeyError, ValueError):
            pass

    def at(self, when: float, callback) -> int:
        handle = next(self._order)
        heapq.heappush(self._timers, (when, handle, callback))
        return handle

    def after(self, seconds: float, callback) -> int:
        return self.at(self.now() + seconds, callback)

    def cancel(self, handle):
        if handle is not None:
            self._cancelled.add(handle)

    def _run_due(self):
        while self._timers and self._timers[0][0] <= self.now():
            _, handle, callback = heapq.heappop(self._timers)
            if handle in self._cancelled:
                self._cancelled.discard(handle)
                continue
            callback()
            if not self.running:
                return

    def run(self):
        while self.running:
            timeout = None
            if self._timers:
                timeout = max(0.0, self._timers[0][0] - self.now())
            for key, _ in self.selector.select(timeout):
                # A callback before this one may have stopped watching it
                # (a connection closed while its bytes were waiting).
                if self.selector.get_map().get(key.fd) is not key:
                    continue
                key.data()
                if not self.running:
                    return
            self._run_due()

    def stop(self):
        self.running = False
