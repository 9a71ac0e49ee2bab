"""Fault scenarios: "name" or "name:number", active until switched off.

The generic ones act on the bytes the device sends (see link.Link); a family
adds its own by listing them in its SCENARIOS table and reading them back
through Link.scenario().
"""

# name -> (needs a number?, meaning)
GENERIC = {
    "silent": (False, "send nothing at all"),
    "mute": (False, "hung: take nothing in and send nothing; what arrives is held and read on waking"),
    "garbage": (False, "every byte sent is replaced by noise"),
    "slow": (True, "bytes go out MS ms apart"),
    "late": (True, "each reply waits MS ms before it goes out"),
    "split": (None, "each reply in two writes, MS ms apart (default 50)"),
    "double": (False, "each reply twice in one write"),
    "chatter": (None, "unsolicited lines every MS ms (default 250)"),
    "drop-after": (True, "the connection closes after N more bytes sent"),
}
# One-shot actions that may be named where scenarios are.
ACTIONS = ("unplug", "reset")


def parse_name(text: str, family: dict):
    """The name of "name" or "name:number"; ValueError when it is unknown."""
    name = text.strip().partition(":")[0]
    if name not in ACTIONS and name not in GENERIC and name not in family:
        raise ValueError(f"unknown scenario {name!r}")
    return name


def parse(text: str, family: dict):
    """("name", number or None) for "name" or "name:number"; ValueError when
    the name is unknown or its number is missing or not a whole number."""
    name, _, arg = text.strip().partition(":")
    known = dict(GENERIC)
    known.update(family)
    if name in ACTIONS and not arg:
        return name, None
    if name not in known:
        raise ValueError(f"unknown scenario {name!r}")
    needs = known[name][0]
    if arg == "":
        if needs is True:
            raise ValueError(f"scenario {name!r} needs a number ({name}:N)")
        return name, None
    if needs is False:
        raise ValueError(f"scenario {name!r} takes no number")
    try:
        number = int(arg)
    except ValueError:
        raise ValueError(f"scenario {name!r}: {arg!r} is not a whole number") from None
    if number < 0:
        raise ValueError(f"scenario {name!r}: the number must not be negative")
    return name, number
