"""A simulated time-and-frequency device for the tests: one process, one device.

`app.main` wires a personality (the device family) to a transport (loopback
TCP or a socat pty pair) through `link.Link`, which applies the fault
scenarios, the line-settings emulation, the transcript and the event stream.
"""
