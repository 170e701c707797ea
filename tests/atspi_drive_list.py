#!/usr/bin/python3
"""The browser window as a screen reader meets it on the accessibility bus.

Run inside a session bus of its own (dbus-run-session), with the program and
the demo file writer as arguments. It starts an X server (Xvfb), turns the
screen reader flag on as a screen reader does, starts the program with a
.KRZ file and then, over the bus: reads the drive list's current drive,
moves it with the keyboard and reads the new one; checks that the start
screen hidden under the grid is not "showing" and that only the control
with the keyboard focus, and its current item, say they are focused.
Every wait is a poll with a bound; nothing waits a fixed time.
"""

import os
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

BOUND = 30.0  # seconds any one condition may take to come true
CAPTION = "V2000 Ezizid Uzedezu"


def wait_for(what, condition):
    """condition() once it is true (not None, not False), polled within the bound."""
    deadline = time.monotonic() + BOUND
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            sys.exit(f"FAIL: {what}, not within {BOUND:.0f} s")
        time.sleep(0.05)


def fresh(accessible):
    """The object as the program tells it now, not as the client cached it."""
    accessible.clear_cache()
    return accessible


def states(accessible):
    return fresh(accessible).getState()


def walk(accessible):
    yield accessible
    for child in fresh(accessible):
        if child is not None:
            yield from walk(child)


def start_x_server():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-ac", "-nolisten", "tcp",
                               "-screen", "0", "1280x1024x24"], pass_fds=(write,),
                              stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("FAIL: the X server did not start")
        number += chunk
    os.close(read)
    return server, ":" + number.decode().strip()


def turn_screen_reader_on():
    """As a screen reader does: the flag that tells programs to offer their tree."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 10000, None)


def main():
    program, demo_writer = sys.argv[1], sys.argv[2]
    work = tempfile.TemporaryDirectory()
    home = os.path.join(work.name, "home")
    os.makedirs(home)
    os.chmod(work.name, 0o700)
    demo = os.path.join(home, "DEMO.KRZ")
    subprocess.run([demo_writer, demo], check=True)

    desktop = pyatspi.Registry.getDesktop(0)  # starts the accessibility bus
    turn_screen_reader_on()
    server, display = start_x_server()
    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home,
                       XDG_RUNTIME_DIR=work.name, LC_ALL="C.UTF-8")
    environment.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    shown = subprocess.Popen([program, demo], env=environment, cwd=home)
    try:
        check(desktop, display, home, environment)
    finally:
        shown.terminate()
        shown.wait()
        server.terminate()
        server.wait()
    print("1 passed, 0 failed")


def window_named(desktop, caption):
    """The program's window of that caption on the bus, or None."""
    for app in fresh(desktop):
        if app is not None and app.name == "krzsweeper":
            for window in fresh(app):
                if window is not None and window.name == caption:
                    return window
    return None


def check(desktop, display, home, environment):
    window = wait_for("the browser window on the bus", lambda: window_named(desktop, CAPTION))
    # The file is shown: its objects' table has rows.
    wait_for("the file's objects", lambda: any(o.getRoleName() == "table cell" and o.name == "Grand Piano"
                                                   for o in walk(window)))

    combos = [o for o in walk(window) if o.getRole() == pyatspi.ROLE_COMBO_BOX]
    if len(combos) != 1:
        sys.exit(f"FAIL: {len(combos)} combo boxes")
    drive = combos[0]
    home_drive = home + " [Home]"
    if fresh(drive).name != home_drive or drive.description != "Drive":
        sys.exit(f"FAIL: the drive list reads {drive.name!r}, {drive.description!r}")
    drives = [item for item in walk(drive) if item.getRole() == pyatspi.ROLE_LIST_ITEM]
    names = [item.name for item in drives]
    selected = [item.name for item in drives if states(item).contains(pyatspi.STATE_SELECTED)]
    if selected != [home_drive]:
        sys.exit(f"FAIL: the drop-down's selected items are {selected!r}")

    for o in walk(window):
        if o.name in ("KRZ Sweeper, a K2000 object file browser", "Emblem: a candle wrapped in wire") or \
                o.name.startswith("IF YOU USE THIS SOFTWARE"):
            if states(o).contains(pyatspi.STATE_SHOWING):
                sys.exit(f"FAIL: {o.name!r} under the grid says it is showing")

    def focused():
        return [(o.getRoleName(), o.name) for o in walk(window) if states(o).contains(pyatspi.STATE_FOCUSED)]

    key = ["xdotool", "key", "--clearmodifiers"]
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{CAPTION}$",
                    "windowfocus", "--sync"], env=environment, check=True, stdout=subprocess.DEVNULL)
    wait_for("the drive list focused", lambda: focused() == [("combo box", home_drive)])

    index = names.index(home_drive)
    step, expected = ("Down", names[index + 1]) if index + 1 < len(names) else ("Up", names[index - 1])
    subprocess.run(key + [step], env=environment, check=True)
    wait_for(f"the drive read as {expected!r} after {step}", lambda: fresh(drive).name == expected)
    wait_for("the new drive selected in the drop-down",
             lambda: [i.name for i in walk(drive) if i.getRole() == pyatspi.ROLE_LIST_ITEM and
                      states(i).contains(pyatspi.STATE_SELECTED)] == [expected])
    if focused() != [("combo box", expected)]:
        sys.exit(f"FAIL: focused after the move: {focused()!r}")

    # On to the directory list and past it: no entry of a list the focus
    # has left says it is focused.
    subprocess.run(key + ["Tab"], env=environment, check=True)
    wait_for("the directory list focused", lambda: ("list", "Directories") in focused())
    subprocess.run(key + ["Tab"], env=environment, check=True)
    wait_for("the file list focused", lambda: ("list", "Files") in focused())
    stale = [f for f in focused() if f not in (("list", "Files"), ("list item", "DEMO.KRZ"))]
    if stale:
        sys.exit(f"FAIL: focused besides the file list: {stale!r}")


if __name__ == "__main__":
    main()
