"""What the devcli checks share: the user's configuration folder as the
program finds it, and a collector of failed checks."""

import os

CONFIG = os.path.join("Quellstar Technology", "Oscillarium")


def make_config_home(root, name, packs):
    """Makes root/name for XDG_CONFIG_HOME, with the device test pack linked
    into the program's packs folder there."""
    home = os.path.join(root, name)
    os.makedirs(os.path.join(home, CONFIG, "packs"))
    os.symlink(os.path.join(os.path.abspath(packs), "devtest"), os.path.join(home, CONFIG, "packs", "devtest"))
    return home


class Checks:
    """Called as check(name, condition, detail); keeps what failed."""

    def __init__(self):
        self.failures = []

    def __call__(self, name, condition, detail):
        if not condition:
            self.failures.append("%s: %s" % (name, detail))

    def report(self):
        """Prints the failures; returns the exit code."""
        for failure in self.failures:
            print("FAIL", failure)
        return 1 if self.failures else 0
