#!/usr/bin/python3
"""The find window as a screen reader meets it on the accessibility bus.

Run inside a session bus of its own (dbus-run-session), with the program,
the demo file writer and krz as arguments. It catalogues a folder holding
the demo file with krz, starts an X server and the program with --find and
then, over the bus and the keyboard: reads the window's controls by their
names, roles and descriptions; checks that the text field has the focus and
types a name into it; reads the found objects in the table; goes down into
the table to the third object and presses Enter; and reads the browser
window that opens, with that object's row selected. Every wait is a poll
with a bound; nothing waits a fixed time.
"""

import os
import subprocess
import sys
import tempfile

import pyatspi

from atspi_drive_list import fresh, start_x_server, states, turn_screen_reader_on, wait_for, walk, window_named

FINDER = "KRZ Finder"
BROWSER = "V2000 Ezizid Uzedezu"


def main():
    program, demo_writer, krz = sys.argv[1], sys.argv[2], sys.argv[3]
    work = tempfile.TemporaryDirectory()
    home = os.path.join(work.name, "home")
    library = os.path.join(home, "LIBRARY")
    os.makedirs(library)
    os.chmod(work.name, 0o700)
    subprocess.run([demo_writer, os.path.join(library, "DEMO.KRZ")], check=True)
    environment = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=work.name, XDG_DATA_HOME=os.path.join(home, "data"),
                       LC_ALL="C.UTF-8")
    subprocess.run([krz, "catalogue", "add", library], env=environment, check=True, stdout=subprocess.DEVNULL)

    desktop = pyatspi.Registry.getDesktop(0)  # starts the accessibility bus
    turn_screen_reader_on()
    server, display = start_x_server()
    environment.update(DISPLAY=display, QT_QPA_PLATFORM="xcb")
    environment.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    shown = subprocess.Popen([program, "--find"], env=environment, cwd=home)
    try:
        check(desktop, library, environment)
    finally:
        shown.terminate()
        shown.wait()
        server.terminate()
        server.wait()
    print("1 passed, 0 failed")


def check(desktop, library, environment):
    finder = wait_for("the find window on the bus", lambda: window_named(desktop, FINDER))
    if window_named(desktop, BROWSER):
        sys.exit("FAIL: --find opened the browser window too")

    def one(role, name=None):
        found = [o for o in walk(finder) if o.getRole() == role and (name is None or o.name == name)]
        if len(found) != 1:
            sys.exit(f"FAIL: {len(found)} of role {role} named {name!r}")
        return found[0]

    text = one(pyatspi.ROLE_TEXT, "Find")
    if not text.description.startswith("A part of the name"):
        sys.exit(f"FAIL: the text field is described as {text.description!r}")
    kind = one(pyatspi.ROLE_COMBO_BOX)
    if fresh(kind).name != "All types" or kind.description != "Type":
        sys.exit(f"FAIL: the type filter reads {kind.name!r}, {kind.description!r}")
    table = one(pyatspi.ROLE_TABLE, "Found")
    one(pyatspi.ROLE_PUSH_BUTTON, "Add to Catalogue")
    # Every control is named; a label's name is its text.
    unnamed = [o.getRoleName() for o in walk(finder) if not o.name and o.getRole() in (
        pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TABLE, pyatspi.ROLE_LABEL)]
    if unnamed:
        sys.exit(f"FAIL: controls without a name: {unnamed!r}")

    def focused(within):
        return [(o.getRoleName(), o.name) for o in walk(within) if states(o).contains(pyatspi.STATE_FOCUSED)]

    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{FINDER}$", "windowfocus", "--sync"],
                   env=environment, check=True, stdout=subprocess.DEVNULL)
    wait_for("the text field focused", lambda: focused(finder) == [("text", "Find")])
    subprocess.run(["xdotool", "type", "--delay", "30", "piano"], env=environment, check=True)

    def cells():
        return [o.name for o in walk(table) if o.getRole() == pyatspi.ROLE_TABLE_CELL]

    wait_for("the objects found in the table",
             lambda: all(name in cells() for name in ("Grand Piano", "Piano Map", "Piano C4", "Piano C5")))
    if "Concert Hall" in cells():
        sys.exit("FAIL: the table shows an object not named so")

    key = ["xdotool", "key", "--clearmodifiers"]
    subprocess.run(key + ["Down"], env=environment, check=True)
    wait_for("the table focused", lambda: ("table", "Found") in focused(finder))
    subprocess.run(key + ["Down", "Down"], env=environment, check=True)

    def selected_objects(within):
        return [o.name for o in walk(within)
                if o.getRole() == pyatspi.ROLE_TABLE_CELL and states(o).contains(pyatspi.STATE_SELECTED)]

    wait_for("the third object's row selected", lambda: "Piano C4" in selected_objects(table))
    subprocess.run(key + ["Return"], env=environment, check=True)

    browser = wait_for("the browser window on the bus", lambda: window_named(desktop, BROWSER))
    wait_for("the file shown with the object's row selected",
             lambda: "Piano C4" in selected_objects(browser) and "Grand Piano" not in selected_objects(browser))
    labels = [o.name for o in walk(browser) if o.getRole() == pyatspi.ROLE_LABEL]
    if os.path.join(library, "DEMO.KRZ") not in labels:
        sys.exit(f"FAIL: the browser's labels read {labels!r}")


if __name__ == "__main__":
    main()
