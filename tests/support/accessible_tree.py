#!/usr/bin/python3
"""The windows of one process as its accessibility tree shows them.

Run by the program driver (tests/support/ProgramDriver.h) on the test's own
D-Bus session, with DBUS_SESSION_BUS_ADDRESS and DISPLAY of that session:

    accessible_tree.py tree PID
        prints {"found": bool, "windows": [node, ...]} as JSON, where a node is
        {"role", "name", "description", "text", "x", "y", "width", "height",
         "actions": [...], "keyBindings": [...], "states": [...],
         "children": [node, ...]}
        (extents in screen coordinates, -1 where the node has none; a key
        binding for each action, "" where it has none)
    accessible_tree.py wait PID ROLE NAME TIMEOUT_MS
        looks for the first showing node with that role and name until it
        shows or the time is up, within this one run (a state that passes
        quickly is not missed between two starts of this script); prints the
        output of "tree" with that node alone (no children) as the only
        window, or no windows when it did not show
    accessible_tree.py window PID ROLE NAME
        prints the output of "tree" with only the first window of that role
        and name (a dialog, say), or no windows when none shows: cheaper
        than the whole tree of a large main window
    accessible_tree.py act PID ROLE NAME ACTION
        performs the named action of the first showing node with that role
        and name; prints {"done": bool, "error": text}
    accessible_tree.py listen EVENT...
        registers for those events ("object:property-change:accessible-value")
        as a screen reader does, prints "listening" once registered, and
        takes them until it is stopped: a program's bridge sends an event
        only while something listens for it. Each event is then read as a
        reader reads it, its source asked for its role and name, and printed
        as one line of JSON: {"type", "detail1", "role", "name"} (detail1:
        the new value of a changed state, 1 set or 0 cleared; role and name
        "" when the source is gone or none)

Exit status: 0 done (or tree read), 1 no such node or process, 2 the node
has no such action, 3 the action was refused, 4 the tree could not be read
(what failed on the error channel).
"""

import json
import sys
import time

import pyatspi

# Deeper than any window of the program; a cycle in a broken tree ends here.
MAX_DEPTH = 64
# How often one run walks a tree that changed under it before it gives up.
WALKS = 3


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that went away meanwhile
            continue
    return None


def extents(node):
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height
    except NotImplementedError:
        return -1, -1, -1, -1


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def key_bindings(node):
    """The keys that do each action, as a screen reader announces them."""
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getKeyBinding(i) or "" for i in range(action.nActions)]


def contents(node):
    """The text of an entry field (role "text"), read through the Text
    interface; "" for any other node."""
    if node.getRoleName() != "text":
        return ""
    try:
        return node.queryText().getText(0, -1) or ""
    except NotImplementedError:
        return ""


def describe(node, depth=0, with_children=True):
    x, y, width, height = extents(node)
    children = []
    if with_children and depth < MAX_DEPTH:
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                children.append(describe(child, depth + 1))
    return {
        "role": node.getRoleName(),
        "name": node.name or "",
        "description": node.description or "",
        "text": contents(node),
        "x": x,
        "y": y,
        "width": width,
        "height": height,
        "actions": action_names(node),
        "keyBindings": key_bindings(node),
        "states": [pyatspi.stateToString(s) for s in node.getState().getStates()],
        "children": children,
    }


def find(node, role, name, depth=0, prune=False):
    """With prune, the children of a hidden node below a window are not
    visited: an item that is not visible hides everything in it."""
    showing = node.getState().contains(pyatspi.STATE_SHOWING)
    if showing and node.getRoleName() == role and (node.name or "") == name:
        return node
    if depth >= MAX_DEPTH or (prune and depth > 1 and not showing):
        return None
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            found = find(child, role, name, depth + 1, prune)
            if found is not None:
                return found
    return None


def tree(pid):
    # A node that goes away during the walk (a closing menu) fails the
    # walk; the tree is read again, and what failed the last walk is told.
    failure = None
    for _ in range(WALKS):
        try:
            app = application(pid)
            if app is None:
                print(json.dumps({"found": False, "windows": []}))
                return 1
            windows = [describe(app.getChildAtIndex(i)) for i in range(app.childCount)]
        except Exception as error:  # pylint: disable=broad-except
            failure = error
            time.sleep(0.05)
            continue
        print(json.dumps({"found": True, "windows": windows}))
        return 0
    sys.stderr.write("the tree could not be read: %s: %s\n" % (type(failure).__name__, failure))
    return 4


def window(pid, role, name):
    app = application(pid)
    if app is None:
        print(json.dumps({"found": False, "windows": []}))
        return 1
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.getRoleName() == role and (child.name or "") == name:
            print(json.dumps({"found": True, "windows": [describe(child)]}))
            return 0
    print(json.dumps({"found": True, "windows": []}))
    return 1


def wait(pid, role, name, timeout_ms):
    deadline = time.monotonic() + timeout_ms / 1000.0
    failure = None
    while True:
        try:
            app = application(pid)
            if app is None:
                print(json.dumps({"found": False, "windows": []}))
                return 1
            node = find(app, role, name, prune=True)
            if node is not None:
                print(json.dumps({"found": True, "windows": [describe(node, with_children=False)]}))
                return 0
            failure = None
        except Exception as error:  # pylint: disable=broad-except
            # A node that went away during the walk: walk again. Told at the
            # end when the last walk failed so, as the reason nothing showed.
            failure = error
        if time.monotonic() >= deadline:
            if failure is not None:
                sys.stderr.write("the last walk failed: %s: %s\n" % (type(failure).__name__, failure))
            print(json.dumps({"found": True, "windows": []}))
            return 1
        time.sleep(0.05)


def act(pid, role, name, action_name):
    def answer(done, error, status):
        print(json.dumps({"done": done, "error": error}))
        return status

    app = application(pid)
    node = find(app, role, name) if app is not None else None
    if node is None:
        return answer(False, "no showing %s named '%s'" % (role, name), 1)
    names = action_names(node)
    if action_name not in names:
        return answer(False, "%s '%s' offers only %s" % (role, name, names), 2)
    if not node.queryAction().doAction(names.index(action_name)):
        return answer(False, "%s '%s' refused %s" % (role, name, action_name), 3)
    return answer(True, "", 0)


def source_of(event):
    """The role and name of the event's source, "" for one that went away."""
    try:
        source = event.source
        if source is None:
            return "", ""
        return source.getRoleName() or "", source.name or ""
    except Exception:  # pylint: disable=broad-except
        return "", ""


def listen(events):
    def take(event):
        role, name = source_of(event)
        line = {"type": event.type, "detail1": event.detail1, "role": role, "name": name}
        print(json.dumps(line), flush=True)

    for name in events:
        pyatspi.Registry.registerEventListener(take, name)
    print("listening", flush=True)
    pyatspi.Registry.start()
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "tree":
        return tree(int(argv[2]))
    if len(argv) == 5 and argv[1] == "window":
        return window(int(argv[2]), argv[3], argv[4])
    if len(argv) == 6 and argv[1] == "wait":
        return wait(int(argv[2]), argv[3], argv[4], int(argv[5]))
    if len(argv) == 6 and argv[1] == "act":
        return act(int(argv[2]), argv[3], argv[4], argv[5])
    if len(argv) >= 3 and argv[1] == "listen":
        return listen(argv[2:])
    sys.stderr.write(__doc__)
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))
