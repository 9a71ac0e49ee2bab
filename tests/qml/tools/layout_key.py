#!/usr/bin/env python3
"""Prints the settings key under which a parameter layout is kept per device
serial, written from the key rule alone, independently of the program.

The rule: stem + ".sn_" + S(serial) + ".a_" + S(app), where S(text) is the
text's first 64 UTF-8 bytes with every byte other than A-Z, a-z, 0-9 and "_"
replaced by "_".

Usage: layout_key.py STEM SERIAL APP
"""
import sys


def sanitized(text):
    allowed = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_"
    return "".join(chr(b) if b in allowed else "_" for b in text.encode("utf-8")[:64])


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    stem, serial, app = argv[1:]
    sys.stdout.write(stem + ".sn_" + sanitized(serial) + ".a_" + sanitized(app))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
