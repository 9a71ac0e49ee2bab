#!/usr/bin/env python3
"""Writes the parameter descriptors of the device test pack.

The "parameters.<name>" entries are many and alike, so they are kept here as
tables and written into db/parameters.tdb, which is committed beside this
script, with the identities of the Tessel3 types in firmware/tessel3.tdb.
Change a table, run the script, commit them all. With --check nothing is
written: the exit code is 1 when a committed file is not what the tables
give (a ctest runs that).

Usage: make_parameters.py [--check]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.join(HERE, "db", "parameters.tdb")
IDENTITY_OUTPUT = os.path.join(HERE, "firmware", "tessel3.tdb")


class Q:
    """A quantity: a number with a bracketed unit, as Kcl writes it."""

    def __init__(self, magnitude, unit):
        self.magnitude = magnitude
        self.unit = unit


def kcl(value):
    """The Kcl literal of a value of the tables."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, Q):
        return "%s[%s]" % (kcl(value.magnitude), value.unit)
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, str):
        if any(c in value for c in '"\\') or not value.isprintable():
            raise SystemExit("keep texts plain: %r" % value)
        return '"%s"' % value
    if isinstance(value, dict):
        return "{" + ", ".join('%s: %s' % (kcl(k), kcl(v)) for k, v in value.items()) + "}"
    if isinstance(value, list):
        return "[" + ", ".join(kcl(v) for v in value) + "]"
    raise SystemExit("no Kcl form for %r" % (value,))


# The descriptors of the device type "devtest", for every application and
# factory mode unless a table below says otherwise: (name, descriptor).
DEVTEST = [
    # Settable, charted, shown in kHz; attributes of every kind in use.
    ("Freq", {"archetype": Q(0, "Hz"), "displayUnits": Q(0, "kHz"), "readonly": False, "timeSeries": True,
              "format": "%f.6[kHz]",
              "attributes": {"Format": "%f.3[Hz]", "Units": Q(1, "mHz"), "NativeUnits": Q(1, "Hz")}}),
    # No "readonly" (read-only) and no "displayUnits" (shown in the archetype's).
    ("Temp", {"archetype": Q(0, "dC"), "timeSeries": True, "format": "%f.2[dC]"}),
    # A plain number whose attributes are all of the wrong kind.
    ("Mode", {"archetype": 0, "readonly": False,
              "attributes": {"Format": 5, "Units": "Hz", "NativeUnits": "Hz"}}),
    # Internal to the family.
    ("Trim", {"archetype": 0, "readonly": False, "private": True}),
    # Every entry of the wrong kind: the fallbacks apply.
    ("Label", {"archetype": "", "readonly": "no", "private": 1, "timeSeries": "yes", "displayUnits": "kHz",
               "format": 12, "attributes": "none"}),
]

# Supply rails, one descriptor each: the long, regular kind of list.
DEVTEST += [("Rail%d" % n, {"archetype": Q(0, "V"), "timeSeries": True, "format": "%f.3[V]"})
            for n in range(1, 7)]

# Variants for one application and for factory mode: (name, tags, descriptor).
DEVTEST_VARIANTS = [
    ("Freq", {"app": "alt"}, {"archetype": Q(0, "Hz"), "timeSeries": True, "format": "%f.1[MHz]"}),
    ("Temp", {"factory": "1"}, {"archetype": Q(0, "dC"), "readonly": False, "timeSeries": True,
                                "format": "%f.2[dC]"}),
    ("Cal", {"factory": "1"}, {"archetype": 0, "readonly": False}),
]


# Bit-field descriptors of the chip-scale clock "nimb" for the parameter
# views: bit 5 described and bit 0 not, and one key that is no bit number.
NIMB_BITS = [
    ("Alarm", {"bits": {"5": "Laser current out of range", "1": "Heater at its limit", "12": "Loss of lock",
                        "x1": "not a bit"}}),
    ("Status", {"bits": {"5": "Disciplined to 1PPS", "2": "Warming up"}}),
]


# The rubidium oscillator "orle": its alarm word, faults in bits 0 to 15 and
# warnings above them; bit 1 has no description.
ORLE_BITS = [
    ("Alarms", {"bits": {"0": "Lamp light low", "2": "Heater current high", "16": "Temperature warning"}}),
]


# The cesium-beam family "Tarn" with the application "metronome": texts,
# switches, plain numbers and quantities (archetypes of magnitude 1, since a
# number read from the device is multiplied by its archetype).
TARN_TEXTS = ["GlobalStatus", "ContinuousOp", "PowerSource", "SerialParity"]
TARN_SWITCHES = ["Remote", "DisplayEnabled", "Standby", "LeapEnabled"]
TARN_NUMBERS = [("OperationStatus", False), ("QuestionableStatus", False), ("FrequencyOffset", True),
                ("SerialBaud", False), ("SerialBits", False), ("SerialStop", False), ("LeapMJD", True),
                ("MJD", True), ("Time", True), ("SignalGain", False)]
TARN_QUANTITIES = [
    ("Port1Freq", "Hz", "MHz", True), ("Port2Freq", "Hz", "MHz", True), ("LeapDuration", "s", "s", True),
    ("RFAmplitude1", "V", "V", False), ("RFAmplitude2", "V", "V", False), ("OscFreqControl", "V", "V", False),
    ("OscOvenMonitor", "V", "V", False), ("Temperature", "dC", "dC", False), ("BeamCurrent", "A", "nA", False),
    ("CFieldCurrent", "A", "mA", False), ("IonPump", "A", "uA", False), ("CBTOven", "V", "V", False),
    ("EMultiplier", "V", "V", False), ("HWIonizer", "V", "V", False), ("MassSpec", "V", "V", False),
    ("PLL9GHz", "V", "V", False), ("PLL87MHz", "V", "V", False), ("PLL9MHz", "V", "V", False),
    ("SupplyP5V", "V", "V", False), ("SupplyP12V", "V", "V", False), ("SupplyN12V", "V", "V", False),
]
# The conditions the status bar lists: bit 10 of OperationStatus is normal
# operation; bit 1 of either has no description.
TARN_BITS = {
    "OperationStatus": {"0": "Warming up", "2": "Holdover", "10": "Normal operation"},
    "QuestionableStatus": {"0": "Frequency out of tolerance", "3": "Beam current low"},
}
TARN = ([(name, {"archetype": ""}) for name in TARN_TEXTS] +
        [(name, {"archetype": False, "readonly": False}) for name in TARN_SWITCHES] +
        [(name, dict({"archetype": 0, "readonly": not writable, "timeSeries": not writable},
                     **({"bits": TARN_BITS[name]} if name in TARN_BITS else {})))
         for name, writable in TARN_NUMBERS] +
        [(name, {"archetype": Q(1, unit), "displayUnits": Q(1, shown), "readonly": not writable,
                 "timeSeries": not writable, "format": "%%f.3[%s]" % shown})
         for name, unit, shown, writable in TARN_QUANTITIES])


# The cesium clocks "Hollinb" and "varden" (family Tessel3) with the
# application "clock". Every name of the family gets a descriptor, except
# "OCXOOven" for "Hollinb", the one type that reads it: a unit of that type
# shows what a pack without a descriptor does. Names read only in factory
# mode carry the tag "factory".
TESSEL3_TYPES = ["Hollinb", "varden"]
TESSEL3_TEXTS = ["OCXOStatus", "Date", "Time", "SerialParity", "EudicsMessage", "ManufactureDate",
                 "E1Config", "T1Config", "TelecomCh1", "TelecomCh2"]
TESSEL3_SWITCHES = [("RestartIsPersistent", True), ("SecurityEnabled", False)]
# (name, writable, charted)
TESSEL3_NUMBERS = [
    ("FreqOffset", True, True), ("ClockRamseyError", False, True), ("ClockRabiError", False, True),
    ("Deviation", False, True), ("OCXO_CV", False, True), ("ZeemanRamseyError", False, True),
    ("ZeemanRabiError", False, True), ("CField_CV", False, True), ("DCLevel", False, True),
    ("DACGain", False, False), ("NumericalGain", False, True), ("ClockSignal", False, True),
    ("ZeemanSignal", False, True), ("Microwave_CV", False, True), ("CesiumOven", False, True),
    ("EMVoltage", False, True), ("IonPump", False, True), ("CField", False, True), ("Ionizer", False, True),
    ("MassSpec", False, True), ("State", False, False), ("Alarm1", False, False), ("Alarm2", False, False),
    ("Alarm3", False, False), ("Alarm4", False, False), ("Alarm5", False, False), ("MJD", True, False),
    ("SerialBaud", False, False), ("SerialBits", False, False), ("SerialStop", False, False),
    ("UnitId", True, False), ("PowerOnHours", False, False), ("PowerOnCycles", False, False),
    ("MassSpecNominal", False, False), ("IonizerNominal", False, False), ("ZeemanRabiNominal", False, False),
    ("TimeConstant", True, False), ("MicrowaveError", False, True), ("OCXOOven", False, True),
]
# (name, unit): read in the unit, shown in it.
TESSEL3_QUANTITIES = [("SupplyP21V", "V"), ("SupplyP15V5", "V"), ("SupplyN15V5", "V"), ("SupplyP5V", "V"),
                      ("Temperature", "dC")]
TESSEL3_FACTORY = ["Background", "MinorAlarmLimit", "MajorAlarmLimit", "TubeOutliersToday", "TubeOutliersTotal",
                   "OCXOHopsToday", "OCXOHopsTotal"]
TESSEL3 = ([(name, {"archetype": "", "readonly": name not in ("Date", "Time", "EudicsMessage", "ManufactureDate")})
            for name in TESSEL3_TEXTS] +
           [(name, {"archetype": False, "readonly": not writable}) for name, writable in TESSEL3_SWITCHES] +
           [(name, {"archetype": 0, "readonly": not writable, "timeSeries": charted})
            for name, writable, charted in TESSEL3_NUMBERS] +
           [(name, {"archetype": Q(1, unit), "displayUnits": Q(1, unit), "timeSeries": True,
                    "format": "%%f.2[%s]" % unit}) for name, unit in TESSEL3_QUANTITIES])
TESSEL3_MISSING = {("Hollinb", "OCXOOven")}
# deviceinfo.name and deviceinfo.hwRev of each type, in the default segment.
TESSEL3_IDENTITIES = [("Hollinb", "Devtest Hollin", "H2"), ("varden", "Devtest Varden", "V1")]


def entries():
    base = {"dev": "devtest"}
    for name, descriptor in DEVTEST:
        yield "parameters.%s %s := %s" % (name, kcl(base), kcl(descriptor))
    for name, tags, descriptor in DEVTEST_VARIANTS:
        yield "parameters.%s %s := %s" % (name, kcl(dict(base, **tags)), kcl(descriptor))
    for name, descriptor in NIMB_BITS:
        yield "parameters.%s %s := %s" % (name, kcl({"dev": "nimb"}), kcl(descriptor))
    for name, descriptor in ORLE_BITS:
        yield "parameters.%s %s := %s" % (name, kcl({"dev": "orle"}), kcl(descriptor))
    for name, descriptor in TARN:
        yield "parameters.%s %s := %s" % (name, kcl({"dev": "Tarn", "app": "metronome"}), kcl(descriptor))
    for device in TESSEL3_TYPES:
        tags = {"dev": device, "app": "clock"}
        for name, descriptor in TESSEL3:
            if (device, name) not in TESSEL3_MISSING:
                yield "parameters.%s %s := %s" % (name, kcl(tags), kcl(descriptor))
        for name in TESSEL3_FACTORY:
            yield "parameters.%s %s := %s" % (name, kcl(dict(tags, factory="1")),
                                              kcl({"archetype": 0, "readonly": True}))


def identity_text():
    lines = ["// Written by make_parameters.py from its tables: change those, not this file.",
             "// Identities of the Tessel3 types of the device test pack (invented), looked",
             "// up by type name in the default segment."]
    for device, name, revision in TESSEL3_IDENTITIES:
        lines.append("deviceinfo.name %s := %s" % (kcl({"dev": device}), kcl(name)))
        lines.append("deviceinfo.hwRev %s := %s" % (kcl({"dev": device}), kcl(revision)))
    return "\n".join(lines) + "\n"


def text():
    lines = ["// Written by make_parameters.py from its tables: change those, not this file.",
             "// Parameter descriptors of the device test pack (invented)."]
    lines += list(entries())
    return "\n".join(lines) + "\n"


def main(argv):
    outputs = {OUTPUT: text(), IDENTITY_OUTPUT: identity_text()}
    if argv[1:] == ["--check"]:
        stale = 0
        for path, wanted in outputs.items():
            try:
                with open(path, encoding="utf-8") as f:
                    current = f.read()
            except OSError:
                current = None
            if current != wanted:
                print("%s is not what make_parameters.py writes: run it and commit the result" % path)
                stale = 1
        return stale
    if argv[1:]:
        print(__doc__.strip().splitlines()[-1])
        return 2
    for path, wanted in outputs.items():
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(wanted)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
