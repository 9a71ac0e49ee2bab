#!/usr/bin/env python3
"""Checks that every source file includes only its own layer and the layers below.

The layers, lowest first, are listed in LAYERS; a folder belongs to the longest
prefix listed. A file may include files of its own folder, of folders of a lower
layer. The Qt-free folders include no Qt header, and wandermath/ includes
nothing of the program. tools/, tests/, bench/ and fuzz/ may include anything.

Usage: check_layers.py <source root>      exit 1 and one line per violation
"""
import os
import re
import sys

# (folder, layer). Folders of one layer may not include each other.
LAYERS = [
    ("core", 0),
    ("qtvalue", 1),
    ("tagdb", 1),
    ("platform", 1),
    ("device/link", 1),
    ("scripting/lua", 1),
    ("device", 2),
    ("device/families", 3),
    ("session", 4),
    ("charts", 5),
    ("scripting", 6),
    ("app", 7),
]
FREE = ("tools", "tests", "bench", "fuzz")
ISOLATED = ("wandermath",)
QT_FREE = ("core", "tagdb", "device/link", "scripting/lua", "wandermath")
SOURCE_EXT = (".h", ".hpp", ".c", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(path):
    """The listed folder that holds path (longest prefix), or None."""
    best = None
    for folder, _ in LAYERS:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def layer_of(folder):
    return dict(LAYERS)[folder]


def top_folders(root):
    return {name for name in os.listdir(root) if os.path.isdir(os.path.join(root, name))}


def check_file(root, rel, tops):
    problems = []
    top = rel.split("/", 1)[0]
    if top in FREE:
        return problems
    own = folder_of(rel)
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            bracket, target = m.groups()
            where = "%s:%d" % (rel, number)
            if bracket == "<":
                if re.match(r"Q[A-Za-z]|qt", target) and any(
                        rel == q or rel.startswith(q + "/") for q in QT_FREE):
                    problems.append("%s: includes the Qt header <%s> in a Qt-free folder" % (where, target))
                continue
            first = target.split("/", 1)[0]
            if "/" not in target or first not in tops:
                continue  # a file beside this one, or a generated file
            if top in ISOLATED:
                if first != top:
                    problems.append("%s: %s/ includes \"%s\" from outside it" % (where, top, target))
                continue
            if first in ISOLATED or first in FREE:
                problems.append("%s: includes \"%s\", which the program may not use" % (where, target))
                continue
            theirs = folder_of(target)
            if own is None or theirs is None:
                continue
            if theirs == own:
                continue
            if layer_of(theirs) > layer_of(own):
                problems.append("%s: %s/ (layer %d) includes \"%s\" of %s/ (layer %d), a higher layer"
                                % (where, own, layer_of(own), target, theirs, layer_of(theirs)))
            elif layer_of(theirs) == layer_of(own):
                problems.append("%s: %s/ includes \"%s\" of %s/, a folder of the same layer"
                                % (where, own, target, theirs))
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    tops = top_folders(root)
    problems = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if not d.startswith(".") and not d.startswith("build")]
        for name in filenames:
            if name.endswith(SOURCE_EXT):
                rel = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                problems.extend(check_file(root, rel, tops))
    for p in sorted(problems):
        print(p)
    if problems:
        print("%d include(s) break the layer order (see HACKING.md)" % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
