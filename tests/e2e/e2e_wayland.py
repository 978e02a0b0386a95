#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The real program in a Wayland session of the test's own, with Qt's Wayland plugin installed:
weston on its X11 back-end inside Xvfb, with XWayland, which weston starts for the first X
client. Where both displays are there the program must take XWayland (an X window, which hides
in a StatusNotifierItem tray on minimise); without an X display it must start on Wayland and
count down; a platform that the user chose stands.

    e2e_wayland.py PATH-TO-TALLOMIR

Runs only on private D-Bus buses (tests/support/isolated.sh). Skips (exit code 77) only when
weston cannot start on the machine. Set TALLOMIR_E2E_SHOTS to a folder to keep the screenshots
of the Xvfb screen that weston draws into.
"""
import ctypes
import os
import re
import shutil
import sys

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (Fail, Skip, check, iconic, refuse_real_buses, run_cases,  # noqa: E402
                     shot, start_logind, start_xvfb, wait_for, window_info)
from e2e_sni import ITEM, registered, start_watcher, the_item  # noqa: E402

SOCKET = "wayland-tallomir"
TITLE = "^Tallomir 2.0$"
# The fill colours of the Start/Stop button's faces: the green tick and the red X.
START_FACE = "#008000"
STOP_FACE = "#800000"


def start_weston(s):
    """weston drawing into the run's Xvfb, its socket in a runtime folder of the run's own;
    returns the Xvfb display and XWayland's. s.env keeps naming the Xvfb display."""
    for program in ("weston", "Xwayland"):
        if not shutil.which(program):
            raise Fail(program + " is not installed (scripts/install-deps.sh test)")
    runtime = os.path.join(s.tmp, "runtime")
    os.mkdir(runtime, 0o700)
    s.env["XDG_RUNTIME_DIR"] = runtime
    start_xvfb(s)
    weston = s.start("weston", ["weston", "--backend=x11-backend.so", "--use-pixman",
                                "--xwayland", "--socket=" + SOCKET])

    def xwayland_display():
        if weston.poll() is not None:
            raise Skip("weston cannot start here: " + s.log("weston")[-600:])
        m = re.search(r"xserver listening on display (:\d+)", s.log("weston"))
        return m and os.path.exists(os.path.join(runtime, SOCKET)) and m.group(1)
    return s.env["DISPLAY"], wait_for(xwayland_display, "weston and its X display", timeout=20)


def start_program(s, program, **variables):
    """The program as a Wayland session starts it (from its menu or a terminal), with the
    given variables set; one given as None is unset."""
    env = dict(s.env, XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME",
               LANG="es_ES.UTF-8")
    env.pop("QT_QPA_PLATFORM", None)  # set only where a case plays the user's choice
    for name, value in variables.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return s.start("tallomir", [program], env=env)


def plugins(proc):
    """The Qt platform plugins loaded in the process."""
    with open("/proc/%d/maps" % proc.pid) as f:
        maps = f.read()
    return {name for name in ("libqxcb", "libqwayland") if name in maps}


def alive(proc):
    if proc.poll() is not None:
        raise Fail("the program ended (code %s)" % proc.returncode)
    return True


def on_x(s, display):
    """Runs the desktop helpers against the given X display."""
    s.env["DISPLAY"] = display


def minimise_as_desktops_do(display, wid):
    """Minimises the X window as GNOME's and KDE's window managers do for XWayland windows:
    _NET_WM_STATE_HIDDEN and WM_STATE Iconic on the window. weston's own X window manager takes
    no minimise request from X clients, and minimises only from its frame's button, which needs
    a pointer (XWayland under this weston ends at the first pointer move)."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                  ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                  ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    conn = x.XOpenDisplay(display.encode())
    if not conn:
        raise Fail("cannot open the X display " + display)
    try:
        window = int(wid)
        atom_type = 4  # XA_ATOM
        hidden = (ctypes.c_long * 1)(x.XInternAtom(conn, b"_NET_WM_STATE_HIDDEN", 0))
        x.XChangeProperty(conn, window, x.XInternAtom(conn, b"_NET_WM_STATE", 0), atom_type, 32,
                          0, hidden, 1)
        wm_state = x.XInternAtom(conn, b"WM_STATE", 0)
        iconic_state = (ctypes.c_long * 2)(3, 0)  # IconicState, no icon window
        x.XChangeProperty(conn, window, wm_state, wm_state, 32, 0, iconic_state, 2)
    finally:
        x.XCloseDisplay(conn)  # flushes


def on_screen(s, xvfb, colour):
    """Whether the Xvfb screen that weston draws into shows 10 pixels or more of the colour:
    START_FACE or STOP_FACE."""
    path = os.path.join(s.tmp, "screen.png")
    s.run("import", "-display", xvfb, "-window", "root", path)
    out = s.run("convert", path, "-fill", "black", "+opaque", colour, "-fill", "white",
                "-opaque", colour, "-format", "%[fx:round(mean*w*h)]", "info:")
    return int(out.strip() or 0) >= 10


def xwayland_preferred(s, program):
    """Both displays, no platform chosen: the window is an X window on XWayland and goes to the
    tray on minimise."""
    xvfb, xwayland = start_weston(s)
    _, bus = start_watcher(s)
    app = start_program(s, program, DISPLAY=xwayland, WAYLAND_DISPLAY=SOCKET)
    on_x(s, xwayland)
    wid = wait_for(lambda: alive(app) and s.run("xdotool", "search", "--onlyvisible", "--name",
                                                TITLE, ok=False).split(),
                   "the window on XWayland", timeout=30)[0]
    print("ok: the window is X window %s on XWayland (%s)" % (wid, xwayland), flush=True)
    check(plugins(app) == {"libqxcb"}, "the X11 plugin is loaded, the Wayland one is not")
    shown, place = window_info(s, wid)
    check(shown and not iconic(s, wid), "the window is shown")
    shot(s, "e2e-wayland-xwayland", display=xvfb)

    check(registered(bus) == [], "no item while the window is shown")
    minimise_as_desktops_do(xwayland, wid)
    wait_for(lambda: not window_info(s, wid)[0], "the window to hide in the tray")
    service, item = the_item(bus)
    print("ok: the window hides and its item registers:", service, flush=True)
    wait_for(lambda: not on_screen(s, xvfb, START_FACE), "the window to leave the screen")
    shot(s, "e2e-wayland-hidden", display=xvfb)

    item.Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface=ITEM)
    wait_for(lambda: window_info(s, wid)[0], "the window to come back on Activate")
    check(not iconic(s, wid), "Activate brings the window back, not minimised")
    wait_for(lambda: on_screen(s, xvfb, START_FACE), "the window back on the screen")
    # weston's window manager places a window that maps again by itself; GNOME and KDE keep
    # the place that the program asks for.
    print("   place before %s, after %s" % (place, window_info(s, wid)[1]), flush=True)
    wait_for(lambda: not bus.name_has_owner(service), "the item to leave the bus")
    print("ok: the item leaves with the restore", flush=True)
    check(alive(app), "the program runs on")


def wayland_without_x(s, program):
    """No X display: the program starts on Wayland and counts down, driven by keys that weston
    takes from its window on Xvfb. At zero it asks the mock logind to power off."""
    xvfb, _ = start_weston(s)
    calls = start_logind(s)
    app = start_program(s, program, DISPLAY=None, WAYLAND_DISPLAY=SOCKET)
    wait_for(lambda: alive(app) and "libqwayland" in plugins(app), "the Wayland plugin",
             timeout=30)
    check(plugins(app) == {"libqwayland"}, "the program runs on the Wayland plugin alone")
    # The window has the keyboard once weston shows it, the focus in the time field.
    wait_for(lambda: alive(app) and on_screen(s, xvfb, START_FACE),
             "the window on the screen", timeout=30)
    shot(s, "e2e-wayland-native", display=xvfb)
    # «3», then Tab to "Apagar el ordenador", tick it, and Alt+E (Empezar).
    s.run("xdotool", "key", "--delay", "150", "3", "Tab", "Tab", "Tab", "space", "alt+e")
    wait_for(lambda: on_screen(s, xvfb, STOP_FACE), "the countdown to run (Stop face)")
    print("ok: the countdown runs", flush=True)
    shot(s, "e2e-wayland-native-running", display=xvfb)

    def powered_off():
        with open(calls) as f:
            return re.search(r"^[\d.]+ PowerOff\b", f.read(), re.MULTILINE)
    wait_for(powered_off, "the power-off at zero", timeout=15)
    print("ok: at zero it asks logind to power off", flush=True)
    check(alive(app), "the program runs on")


def users_choice_stands(s, program):
    """Both displays and QT_QPA_PLATFORM=wayland from the user: Wayland it is."""
    _, xwayland = start_weston(s)
    app = start_program(s, program, DISPLAY=xwayland, WAYLAND_DISPLAY=SOCKET,
                        QT_QPA_PLATFORM="wayland")
    wait_for(lambda: alive(app) and "libqwayland" in plugins(app), "the Wayland plugin",
             timeout=30)
    check(plugins(app) == {"libqwayland"}, "the user's Wayland plugin is the one loaded")
    on_x(s, xwayland)
    check(not s.run("xdotool", "search", "--name", TITLE, ok=False).strip(),
          "no X window of the program on XWayland")
    check(alive(app), "the program runs")


def main():
    refuse_real_buses("e2e_wayland")
    run_cases("e2e_wayland", (xwayland_preferred, wayland_without_x, users_choice_stands),
              os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
