#!/usr/bin/env python3
"""A simulated device for the tests; `devsim.py --help` and README.md tell how."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from simulator.app import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
