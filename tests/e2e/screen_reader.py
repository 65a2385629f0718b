#!/usr/bin/env python3
"""What a screen reader learns of the running program through AT-SPI.

Usage: screen_reader.py COMMAND [ARGS] [+ COMMAND [ARGS]]...   (several commands run in one go, in order)
  tree                      prints every window of the program with its objects (role, name, states, value)
  has-window NAME ROLE      waits for a window of that name and role (shown or not)
  options SETTINGS-FILE     checks the shown options dialog: roles, names, check states against the settings
                            file, and the Tab cycle (exactly one default button at every stop)
  named NAME...             fails when a focusable object of a window of that caption has no name
  progress NAME             checks the progress window: active, the keyboard on Cancel, the bar NAME read-only
                            (no action to change it) telling how far the emptying is
  listen FILE               writes what a screen reader would announce (windows activated, objects focused) to
                            FILE, one line each, until ended (run it in the background)
  announced FILE WINDOW BUTTON
                            waits until FILE holds the activation of WINDOW and the focus on BUTTON in it
  cancel-keys               in the progress window: Tab keeps the keyboard on Cancel, Space presses it, and it is
                            taken at once (Cancel disabled or the window gone within PRESS_TAKEN seconds)
Fails (status 1, the reason on stderr) when a check does not hold.
"""
import configparser
import os
import signal
import subprocess
import sys
import time

import pyatspi

WAIT_LIMIT = 90  # seconds a wait may take before the check fails: only a hang takes that long
# Seconds a press may take to be acted on: a second as a person expects, with room for a loaded machine; far below
# the time after which the engine gives a silent worker up by itself (10 s).
PRESS_TAKEN = 3


# The program's windows as their layouts have them (kept equal to the program's own by its unit tests).
LAYOUTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "window_layouts.golden")


def layouts():
    parser = configparser.ConfigParser(delimiters=("=",), interpolation=None)
    parser.optionxform = str
    if not parser.read(LAYOUTS):
        fail("no window layouts in " + LAYOUTS)
    return parser


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe):
    deadline = time.monotonic() + WAIT_LIMIT
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        time.sleep(0.1)


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name.lower() == "purgo":
            return app
    return None


def walk(node, depth=0):
    yield node, depth
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)


def states(node):
    return node.getState()


def role(node):
    return node.getRoleName()


def value_of(node):
    try:
        v = node.queryValue()
    except NotImplementedError:
        return None
    return (v.currentValue, v.minimumValue, v.maximumValue)


def describe(node):
    s = states(node)
    flags = [n for n, st in (("focusable", pyatspi.STATE_FOCUSABLE), ("focused", pyatspi.STATE_FOCUSED),
                             ("checked", pyatspi.STATE_CHECKED), ("indeterminate", pyatspi.STATE_INDETERMINATE),
                             ("default", pyatspi.STATE_IS_DEFAULT), ("showing", pyatspi.STATE_SHOWING),
                             ("enabled", pyatspi.STATE_ENABLED)) if s.contains(st)]
    line = "%s %r [%s]" % (role(node), node.name, " ".join(flags))
    if node.description:
        line += " description=%r" % node.description
    value = value_of(node)
    if value is not None:
        line += " value=%g in %g..%g" % value
    names = action_names(node)
    if names:
        line += " actions=" + ",".join(names)
    labels = labelled_by(node)
    if labels:
        line += " labelled-by=" + ",".join(repr(label.name) for label in labels)
    return line


def action_names(node):
    try:
        actions = node.queryAction()
    except NotImplementedError:
        return []
    return [actions.getName(i) for i in range(actions.nActions)]


def labelled_by(node):
    found = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            found += [relation.getTarget(i) for i in range(relation.getNTargets())]
    return found


def windows():
    app = wait_for("the program on the AT-SPI bus", program)
    return [w for w in app if w is not None]


def window(name, role_name):
    found = [w for w in windows() if w.name == name and role(w) == role_name]
    return found[0] if found else None


def shown_window(role_name, name="Purgo"):
    def probe():
        for w in windows():
            if w.name == name and role(w) == role_name and states(w).contains(pyatspi.STATE_SHOWING):
                return w
        return None
    return wait_for("a shown %s named %r" % (role_name, name), probe)


def cmd_tree():
    for w in windows():
        for node, depth in walk(w):
            print("  " * depth + describe(node))


def cmd_has_window(name, role_name):
    wait_for("a window %r of role %s" % (name, role_name), lambda: window(name, role_name))


def focused(dialog):
    for node, _ in walk(dialog):
        if states(node).contains(pyatspi.STATE_FOCUSED):
            return node
    return None


def cmd_options(settings_file):
    dialog = shown_window("dialog")
    settings = configparser.ConfigParser()
    settings.optionxform = str
    settings.read(settings_file)
    stored = settings["Preferences"] if settings.has_section("Preferences") else {}

    # The dialog's controls as its layout has them: each option's box by its caption with the preference it
    # shows, the buttons by their captions without the access key's '&'.
    layout = layouts()
    controls = {name: layout["Form3." + name] for name in layout["Form3"]["controls"].split()}
    boxes = {controls[box]["caption"]: controls[box]["stores"] for box in layout["Form3"]["options"].split()}
    buttons = {c["caption"].replace("&", "") for c in controls.values() if c["kind"] == "command button"}
    default_button = [c["caption"].replace("&", "") for c in controls.values() if c["default"] == "yes"][0]
    frame_name = [c["caption"] for c in controls.values() if c["kind"] == "frame"][0]
    link = [c["caption"] for c in controls.values() if c["kind"] == "label" and c["container"]][0]
    found = {}
    for node, _ in walk(dialog):
        if role(node) in ("check box", "push button"):
            found[node.name] = node
    for name in list(boxes) + sorted(buttons):
        if name not in found:
            fail("no control named %r in the options dialog (found %s)" % (name, sorted(found)))
    if role(found[default_button]) != "push button":
        fail("%s is a %s" % (default_button, role(found[default_button])))
    for name, key in boxes.items():
        s = states(found[name])
        shown = 2 if s.contains(pyatspi.STATE_INDETERMINATE) else 1 if s.contains(pyatspi.STATE_CHECKED) else 0
        want = int(stored.get(key, "0"))
        if shown != want:
            fail("%r shows %d, the settings file holds %s=%d" % (name, shown, key, want))

    # What a person sees inside the frame OPTIONS is its content: the four boxes and the link, each labelled by it.
    frames = [node for node, _ in walk(dialog) if role(node) == "panel" and node.name == frame_name]
    if len(frames) != 1:
        fail("no single grouping named %s in the options dialog: %s" % (frame_name, [describe(f) for f, _ in walk(dialog)]))
    frame = frames[0]
    inside = [child.name for child in frame if child is not None]
    if inside != list(boxes) + [link]:
        fail("the frame %s holds %s, not the boxes and the link" % (frame_name, inside))
    for name in boxes:
        parent = found[name].parent
        if parent is None or parent.name != frame_name:
            fail("the box %r hangs under %s, not under %s" % (name, describe(parent) if parent else None, frame_name))
        if [label.name for label in labelled_by(found[name])] != [frame_name]:
            fail("the box %r is labelled by %s, not by %s" % (name, [l.name for l in labelled_by(found[name])],
                                                              frame_name))
    links = [child for child in frame if child is not None and child.name == link]
    if role(links[0]) != "link" or "Press" not in action_names(links[0]):
        fail("the link is read as %s" % describe(links[0]))

    focusable = {n for n, node in found.items()
                 if states(node).contains(pyatspi.STATE_FOCUSABLE) and states(node).contains(pyatspi.STATE_ENABLED)}
    start = wait_for("the focus in the options dialog", lambda: focused(dialog))
    stops = []
    current = start
    for _ in range(len(focusable) + 1):
        defaults = sorted(name for name in buttons if states(found[name]).contains(pyatspi.STATE_IS_DEFAULT))
        if len(defaults) != 1:
            fail("with the focus on %r the default buttons are %s" % (current.name, defaults))
        if role(current) == "push button" and defaults != [current.name]:
            fail("with the focus on the button %r the default button is %r" % (current.name, defaults[0]))
        stops.append(current.name)
        if not current.name:
            fail("a focus stop without a name: %s" % describe(current))
        before = current
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        current = wait_for("the focus to leave %r" % before.name,
                           lambda: (lambda f: f if f is not None and f.name != before.name else None)(focused(dialog)))
        if current.name == start.name:
            break
    if current.name != start.name:
        fail("Tab did not come back to %r: stops %s" % (start.name, stops))
    if set(stops) != focusable:
        fail("the Tab cycle %s misses or adds to the focusable controls %s" % (stops, sorted(focusable)))
    print("Tab cycle: " + " -> ".join(stops))


def cmd_named(*captions):
    for w in windows():
        if w.name not in captions:
            continue
        for node, _ in walk(w):
            if node is w:
                continue
            s = states(node)
            if s.contains(pyatspi.STATE_FOCUSABLE) and not node.name:
                fail("in the window %r a focusable object has no name: %s" % (w.name, describe(node)))
            if role(node) == "image" and not node.name:
                fail("in the window %r an image has no name: %s" % (w.name, describe(node)))


def progress_bar(bar_name):
    def bar():
        for w in windows():
            if not states(w).contains(pyatspi.STATE_SHOWING):
                continue
            for node, _ in walk(w):
                if role(node) == "progress bar" and node.name == bar_name:
                    return w, node
        return None
    return wait_for("the progress bar %r" % bar_name, bar)


def cancel_button(win):
    buttons = [node for node, _ in walk(win) if role(node) == "push button" and node.name == "Cancel"]
    if len(buttons) != 1:
        fail("the progress window has %d buttons named Cancel" % len(buttons))
    return buttons[0]


def cmd_progress(bar_name):
    win, node = progress_bar(bar_name)
    if role(win) != "frame" or not win.name:
        fail("the progress bar's window is %s" % describe(win))
    if not win.description:
        fail("the progress window has no description: %s" % describe(win))
    # Read-only: it shows how far the emptying is and offers nothing to change it.
    if {"Increase", "Decrease"} & set(action_names(node)) or value_of(node) is not None:
        fail("the progress bar can be changed: %s" % describe(node))
    if not node.description:
        fail("the progress bar does not say how far the emptying is: %s" % describe(node))
    # It has the keyboard from the moment it is up, on its one button.
    wait_for("the progress window to be the active window", lambda: states(win).contains(pyatspi.STATE_ACTIVE))
    cancel = cancel_button(win)
    wait_for("the keyboard on Cancel", lambda: states(cancel).contains(pyatspi.STATE_FOCUSED))


def cmd_cancel_keys():
    win, _ = progress_bar("Emptying the Trash\u2026")
    cancel = cancel_button(win)
    subprocess.run(["xdotool", "key", "Tab"], check=True)
    time.sleep(0.2)  # no event to wait for when the focus stays where it is
    if not states(cancel).contains(pyatspi.STATE_FOCUSED):
        fail("Tab took the keyboard away from Cancel, the window's one focus stop")
    subprocess.run(["xdotool", "key", "space"], check=True)
    deadline = time.monotonic() + PRESS_TAKEN
    while states(cancel).contains(pyatspi.STATE_SENSITIVE) and states(win).contains(pyatspi.STATE_SHOWING):
        if time.monotonic() > deadline:
            fail("Space on Cancel was not acted on within %d s" % PRESS_TAKEN)
        time.sleep(0.05)


def cmd_listen(path):
    out = open(path, "w", buffering=1)

    def heard(event):
        source = event.source
        if source is None:
            return
        try:
            if event.type.startswith("window:activate"):
                out.write("activate %r\n" % source.name)
            elif event.type.startswith("object:state-changed:focused") and event.detail1:
                out.write("focus %s %r in %r\n" % (role(source), source.name, window_of(source)))
        except Exception:  # an object gone before it could be read (a window that closed at once)
            pass

    pyatspi.Registry.registerEventListener(heard, "window:activate", "object:state-changed:focused")
    signal.signal(signal.SIGTERM, lambda *_: pyatspi.Registry.stop())
    out.write("listening\n")
    pyatspi.Registry.start()


def window_of(node):
    while node is not None and role(node) not in ("frame", "dialog", "window"):
        node = node.parent
    return node.name if node is not None else None


def cmd_announced(path, window_name, button):
    want = {"activate %r" % window_name, "focus push button %r in %r" % (button, window_name)}

    def heard():
        with open(path) as log:
            return want <= {line.rstrip("\n") for line in log}
    wait_for("a screen reader to hear %s (heard: %s)" % (sorted(want), open(path).read().splitlines()), heard)


COMMANDS = {"tree": cmd_tree, "has-window": cmd_has_window, "options": cmd_options, "named": cmd_named,
            "progress": cmd_progress, "listen": cmd_listen, "announced": cmd_announced, "cancel-keys": cmd_cancel_keys}

if __name__ == "__main__":
    commands = [[]]
    for word in sys.argv[1:]:
        if word == "+":
            commands.append([])
        else:
            commands[-1].append(word)
    if any(not c or c[0] not in COMMANDS for c in commands):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    for command in commands:
        COMMANDS[command[0]](*command[1:])
