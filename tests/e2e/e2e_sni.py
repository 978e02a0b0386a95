#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The real program under Xvfb on a desktop whose tray is a StatusNotifierItem host (Plasma,
GNOME's AppIndicator extension, XFCE, Cinnamon, LXQt), played by a python-dbusmock watcher on
the run's session bus; the test calls the item as such a host does: it reads the item's tip and
menu, activates it, and clicks the menu's "Salir" during a countdown. Also: the window comes
back when the host goes away.

    e2e_sni.py PATH-TO-TALLOMIR

Runs only on private D-Bus buses (tests/support/isolated.sh); a mock logind on the private
system bus records any power-off or restart. Set TALLOMIR_E2E_SHOTS to a folder to keep the
screenshots.
"""
import os
import re
import subprocess
import sys
import time

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (Fail, check, click, iconic, popup_menus, run_cases,  # noqa: E402
                     refuse_real_buses, shot, start_desktop, start_logind, start_program,
                     stop_glyph_shown, tray_icon, wait_for, window_info)

TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sni_watcher.py")
WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
PROPS = "org.freedesktop.DBus.Properties"
MOCK = "org.freedesktop.DBus.Mock"
DBUSMENU = "com.canonical.dbusmenu"


def start_watcher(s):
    """The watcher with one host registered, up before the program starts."""
    proc = s.start("sni-watcher", ["/usr/bin/python3", "-m", "dbusmock", "--session", "-t",
                                   TEMPLATE])
    bus = dbus.bus.BusConnection(s.env["DBUS_SESSION_BUS_ADDRESS"])
    wait_for(lambda: bus.name_has_owner(WATCHER), "the StatusNotifierItem watcher")
    return proc, bus


def watcher(bus):
    return bus.get_object(WATCHER, "/StatusNotifierWatcher")


def registered(bus):
    return [str(i) for i in watcher(bus).Get(WATCHER, "RegisteredStatusNotifierItems",
                                            dbus_interface=PROPS)]


def set_host(bus, present):
    """The desktop's host registers or goes, as a panel does when it starts or quits."""
    w = watcher(bus)
    w.Set(WATCHER, "IsStatusNotifierHostRegistered", dbus.Boolean(present),
          dbus_interface=PROPS)
    signal = "StatusNotifierHostRegistered" if present else "StatusNotifierHostUnregistered"
    w.EmitSignal(WATCHER, signal, "", dbus.Array([], signature="v"), dbus_interface=MOCK)


def the_item(bus):
    """The program's item on the bus: the last one registered whose name has an owner (each
    trip to the tray registers anew; the mock keeps the items that have gone)."""
    def live():
        for entry in reversed(registered(bus)):
            service, _, path = entry.partition("/")
            if bus.name_has_owner(service):
                return service, "/" + path
        return None
    service, path = wait_for(live, "the item to register")
    return service, bus.get_object(service, path)


def tip_title(item):
    # ToolTip is (icon name, icon pixmaps, title, description).
    return str(item.Get(ITEM, "ToolTip", dbus_interface=PROPS)[2])


def menu_items(bus, service, item):
    """The exported menu's entries under its root: (id, label, type)."""
    path = str(item.Get(ITEM, "Menu", dbus_interface=PROPS))
    if path == "/NO_DBUSMENU":
        return path, []
    menu = bus.get_object(service, path)
    _, (_, _, children) = menu.GetLayout(0, -1, dbus.Array([], signature="s"),
                                         dbus_interface=DBUSMENU)
    entries = []
    for child in children:
        cid, props, _ = child
        if props.get("visible", True):
            entries.append((int(cid), str(props.get("label", "")),
                            str(props.get("type", "standard"))))
    return path, entries


def hide_in_tray(s, wid):
    s.run("xdotool", "windowminimize", wid)
    # The desktop minimises the window first; the program then takes it to the tray.
    wait_for(lambda: not window_info(s, wid)[0] and not iconic(s, wid),
             "the window to hide in the tray, not minimised")
    print("ok: the window is hidden in the tray", flush=True)


def full_leak_stacks(s):
    """Whole stacks in the program's leak report, so that the suppressions can name Qt's
    functions."""
    s.env["ASAN_OPTIONS"] = s.env.get("ASAN_OPTIONS", "") + ":fast_unwind_on_malloc=0"


def with_host(s, program):
    # An XEmbed tray runs too, as on XFCE: the program uses the host, never both.
    full_leak_stacks(s)
    start_desktop(s, tray=True)
    _, bus = start_watcher(s)
    calls = start_logind(s)
    app, wid = start_program(s, program)
    _, place = window_info(s, wid)
    check(registered(bus) == [], "no item while the window is shown")

    hide_in_tray(s, wid)
    service, item = the_item(bus)
    print("ok: the item registers on minimise:", service, flush=True)
    time.sleep(0.5)
    check(tray_icon(s) is None, "nothing docks in the XEmbed tray")
    check(tip_title(item) == "Tallomir 2.0", "the item's tip is the title")
    check(str(item.Get(ITEM, "Title", dbus_interface=PROPS)) == "Tallomir 2.0",
          "the item's title is the program's: %s" % item.Get(ITEM, "Title", dbus_interface=PROPS))
    # A host that draws the icon larger than 16 pixels finds a drawing of that size.
    sizes = sorted({(int(w), int(h)) for w, h, _ in
                    item.Get(ITEM, "IconPixmap", dbus_interface=PROPS)})
    check({(n, n) for n in (16, 22, 24, 32, 48)} <= set(sizes),
          "the icon comes at 16, 22, 24, 32 and 48 pixels: %s" % sizes)
    check(s.run("xdotool", "getwindowname", wid).strip() == "Tallomir 2.0"
          and s.run("xprop", "-id", wid, "WM_CLASS").split("=", 1)[1].strip()
          == '"tallomir", "tallomir"', "the window's title and class are as they were")
    path, entries = menu_items(bus, service, item)
    check(path != "/NO_DBUSMENU", "the item exports a menu (%s)" % path)
    check([(label, kind) for _, label, kind in entries] ==
          [("_Restaurar", "standard"), ("", "separator"), ("_Salir", "standard")],
          "the menu is Restaurar, a separator, Salir: %s" % entries)
    shot(s, "e2e-sni-hidden")

    item.Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface=ITEM)
    wait_for(lambda: window_info(s, wid)[0], "the window to come back on Activate")
    check(window_info(s, wid)[1] == place and not iconic(s, wid),
          "Activate brings the window back at its place")
    wait_for(lambda: not bus.name_has_owner(service), "the item to leave the bus")
    print("ok: the item leaves with the restore", flush=True)

    # A countdown with the power-off ticked; then "Restaurar" from the host's menu.
    s.run("xdotool", "windowactivate", "--sync", wid)
    # The field is clicked into and its text selected, as a user does: which control has the
    # focus after a trip to the tray is not what this test is about.
    click(s, wid, 80, 21, repeat=3)  # edtTiempo
    s.run("xdotool", "type", "--delay", "60", "0:05:00")
    click(s, wid, 22, 118)  # chkApagar
    click(s, wid, 163, 21)  # btnSTART
    wait_for(lambda: stop_glyph_shown(s, wid), "the countdown to run (Stop face)")
    hide_in_tray(s, wid)
    service, item = the_item(bus)
    wait_for(lambda: tip_title(item).startswith("Final: "), "the tip to read Final: ...")
    print("ok: the tip during a run:", tip_title(item), flush=True)
    _, entries = menu_items(bus, service, item)
    # Not every host draws the tip (GNOME's extension draws none): the end is the first line.
    check([label for _, label, _ in entries[:2]] == [tip_title(item), ""],
          "the menu's first line is the tip: %s" % entries[:2])
    restaurar = next(i for i, label, _ in entries if label == "_Restaurar")
    menu = bus.get_object(service, str(item.Get(ITEM, "Menu", dbus_interface=PROPS)))
    menu.Event(dbus.Int32(restaurar), "clicked", dbus.String("", variant_level=1),
               dbus.UInt32(0), dbus_interface=DBUSMENU)
    wait_for(lambda: window_info(s, wid)[0], "the window to come back on Restaurar")
    # The window is back before it is painted again: its button is looked at until then.
    wait_for(lambda: stop_glyph_shown(s, wid), "the countdown still running (Stop face)",
             timeout=5)
    print("ok: the countdown still runs", flush=True)

    # A host that shows no exported menu asks for one: the program pops its own, once.
    hide_in_tray(s, wid)
    service, item = the_item(bus)
    s.run("xdotool", "mousemove", "900", "700")
    item.ContextMenu(dbus.Int32(900), dbus.Int32(700), dbus_interface=ITEM)
    wait_for(lambda: popup_menus(s, wid), "the program's own menu")
    # A window that was going as the menu came (on a loaded machine) is gone within moments; a
    # second menu would stay.
    wait_for(lambda: len(popup_menus(s, wid)) == 1, "one menu alone", timeout=5)
    time.sleep(0.5)
    check(len(popup_menus(s, wid)) == 1, "ContextMenu shows one menu")
    shot(s, "e2e-sni-context-menu")
    s.run("xdotool", "key", "Escape")
    wait_for(lambda: not popup_menus(s, wid), "the menu to close")

    _, entries = menu_items(bus, service, item)
    salir = next(i for i, label, _ in entries if label == "_Salir")
    menu = bus.get_object(service, str(item.Get(ITEM, "Menu", dbus_interface=PROPS)))
    menu.Event(dbus.Int32(salir), "clicked", dbus.String("", variant_level=1), dbus.UInt32(0),
               dbus_interface=DBUSMENU)
    try:
        code = app.wait(10)
    except subprocess.TimeoutExpired:
        raise Fail("the program did not end after Salir")
    check(code == 0, "Salir during a countdown ends the program with code 0 (got %s)" % code)
    with open(calls) as f:
        log = f.read()
    # The check at Start (CanPowerOff) is a question, not a request.
    check(not re.search(r"^[\d.]+ (PowerOff|Reboot)\b", log, re.MULTILINE),
          "no power-off or restart was asked of logind")


def host_goes_away(s, program):
    full_leak_stacks(s)
    start_desktop(s, tray=False)
    watcher_proc, bus = start_watcher(s)
    app, wid = start_program(s, program)
    _, place = window_info(s, wid)

    # The panel quits while the watcher stays (Plasma's watcher lives outside the panel).
    hide_in_tray(s, wid)
    the_item(bus)
    set_host(bus, False)
    wait_for(lambda: window_info(s, wid)[0], "the window to come back when the host goes")
    check(window_info(s, wid)[1] == place and not iconic(s, wid),
          "the window is back at its place, not minimised")
    s.run("xdotool", "windowminimize", wid)
    wait_for(lambda: iconic(s, wid), "the ordinary minimise without a host")
    print("ok: without a host the window minimises as usual", flush=True)
    s.run("xdotool", "windowactivate", "--sync", wid)
    wait_for(lambda: window_info(s, wid)[0] and not iconic(s, wid), "the window to come back")

    # The panel comes back: the tray works again. Then the whole watcher goes.
    set_host(bus, True)
    hide_in_tray(s, wid)
    the_item(bus)
    s.stop(watcher_proc)
    wait_for(lambda: window_info(s, wid)[0], "the window to come back when the watcher goes")
    check(not iconic(s, wid), "the window is back, not minimised")
    shot(s, "e2e-sni-host-gone")
    s.run("xdotool", "windowminimize", wid)
    wait_for(lambda: iconic(s, wid), "the ordinary minimise without a watcher")
    print("ok: without a watcher the window minimises as usual", flush=True)
    # On a loaded machine the focus may reach the window after the key: the key again then.
    code = None
    for _ in range(2):
        s.run("xdotool", "windowactivate", "--sync", wid, ok=False)
        s.run("xdotool", "key", "alt+F4", ok=False)
        try:
            code = app.wait(10)
            break
        except subprocess.TimeoutExpired:
            pass
    if code is None:
        raise Fail("the program did not end on Alt+F4")
    check(code == 0, "closing ends the program with code 0 (got %s)" % code)


def main():
    refuse_real_buses("e2e_sni")
    run_cases("e2e_sni", (with_host, host_goes_away), os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
