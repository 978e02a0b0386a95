#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The real program under Xvfb with an XEmbed tray, driven as a user would: the trip to the tray
and back (hidden, the countdown lets the process sleep), the tray menu (one menu per right click) and its "Salir" during a countdown, the
window coming back when the tray goes away, and the ordinary minimise on a desktop without a
tray.

    e2e_tray.py PATH-TO-TALLOMIR

Runs only on private D-Bus buses (tests/support/isolated.sh); a mock logind on the private
system bus records any power-off or restart. Set TALLOMIR_E2E_SHOTS to a folder to keep the
screenshots.
"""
import glob
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (Fail, check, click, iconic, popup_menus, run_cases,  # noqa: E402
                     refuse_real_buses, shot, start_desktop, start_logind, start_program,
                     stop_glyph_shown, tray_icon, wait_for, window_info)


def wakeups_per_second(pid, seconds):
    """Voluntary context switches of every thread of the process, per second over that many
    seconds: each is a sleep after a wake. The involuntary ones are left out: they count the
    scheduler's preemptions, which a loaded machine multiplies without one wake more."""
    def switches():
        total = 0
        for status in glob.glob("/proc/%d/task/*/status" % pid):
            try:
                with open(status) as f:
                    total += sum(int(line.split()[1]) for line in f
                                 if line.startswith("voluntary_ctxt"))
            except OSError:
                pass  # a thread that ended meanwhile
        return total
    before, began = switches(), time.monotonic()
    time.sleep(seconds)
    return (switches() - before) / (time.monotonic() - began)


def with_tray(s, program):
    start_desktop(s, tray=True)
    calls = start_logind(s)
    app, wid = start_program(s, program)
    s.run("xdotool", "windowactivate", "--sync", wid)
    # The time field has the focus with its text selected: typing replaces it.
    s.run("xdotool", "type", "--delay", "60", "0:05:00")
    click(s, wid, 22, 118)  # chkApagar
    click(s, wid, 163, 21)  # btnSTART
    wait_for(lambda: stop_glyph_shown(s, wid), "the countdown to run (Stop face)")
    print("ok: countdown started with chkApagar ticked", flush=True)
    _, place = window_info(s, wid)

    s.run("xdotool", "windowminimize", wid)
    wait_for(lambda: not window_info(s, wid)[0], "the window to hide")
    icon = wait_for(lambda: tray_icon(s), "the tray icon")
    time.sleep(0.3)  # the tray host maps the icon it has just docked
    check(not iconic(s, wid), "hidden, not minimised, with an icon in the tray")
    shot(s, "e2e-tray-icon")
    # Hidden, the countdown has nothing to do before the warning's minute: the process sleeps
    # (a tick every 200 ms made it wake about 7 times a second).
    woke = wakeups_per_second(app.pid, 10)
    check(woke <= 1, "hidden in the tray, the countdown wakes at most once a second (%.1f)" % woke)

    x, y = icon
    s.run("xdotool", "mousemove", str(x), str(y))
    s.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")
    wait_for(lambda: window_info(s, wid)[0], "the window to come back")
    check(window_info(s, wid)[1] == place, "restored at the same place")
    wait_for(lambda: tray_icon(s) is None, "the icon to go")
    check(stop_glyph_shown(s, wid), "the countdown still runs")
    shot(s, "e2e-restored")

    s.run("xdotool", "windowminimize", wid)
    wait_for(lambda: not window_info(s, wid)[0], "the window to hide again")
    x, y = wait_for(lambda: tray_icon(s), "the tray icon again")
    time.sleep(0.3)
    s.run("xdotool", "mousemove", str(x), str(y))
    s.run("xdotool", "click", "3")
    wait_for(lambda: popup_menus(s, wid), "the tray menu")
    time.sleep(0.5)  # a second menu would show by now
    check(len(popup_menus(s, wid)) == 1, "one right click shows one menu")
    shot(s, "e2e-tray-menu")
    s.run("xdotool", "key", "s")  # "&Salir"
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


def tray_goes_away(s, program):
    start_desktop(s, tray=True)
    app, wid = start_program(s, program)
    _, place = window_info(s, wid)
    s.run("xdotool", "windowminimize", wid)
    wait_for(lambda: not window_info(s, wid)[0], "the window to hide")
    wait_for(lambda: tray_icon(s), "the tray icon")
    trayer = next(proc for name, proc in s.procs if name == "trayer")
    s.stop(trayer)
    wait_for(lambda: window_info(s, wid)[0], "the window to come back when the tray goes")
    check(window_info(s, wid)[1] == place and not iconic(s, wid),
          "the window is back at its place, not minimised")
    shot(s, "e2e-tray-gone")
    s.run("xdotool", "windowminimize", wid)
    wait_for(lambda: iconic(s, wid), "the ordinary minimise")
    print("ok: without the tray the window minimises as usual", flush=True)
    s.stop(app)


def without_tray(s, program):
    start_desktop(s, tray=False)
    app, wid = start_program(s, program)
    s.run("xdotool", "windowactivate", "--sync", wid)
    s.run("xdotool", "windowminimize", wid)
    wait_for(lambda: iconic(s, wid), "the ordinary minimise")
    check(tray_icon(s) is None, "without a tray the window minimises as usual")
    s.run("xdotool", "windowactivate", "--sync", wid)
    wait_for(lambda: window_info(s, wid)[0] and not iconic(s, wid), "the window to come back")
    print("ok: the minimised window comes back", flush=True)
    s.run("xdotool", "windowactivate", "--sync", wid)
    s.run("xdotool", "key", "alt+F4")
    try:
        code = app.wait(10)
    except subprocess.TimeoutExpired:
        # Which side failed: the window manager's close never came, or the program hangs in
        # its end.
        shown = s.run("xdotool", "search", "--onlyvisible", "--classname", "^tallomir$",
                      ok=False).split()
        shot(s, "e2e-tray-altf4")
        raise Fail("the program did not end on Alt+F4 (%s); what it wrote:\n%s\nopenbox:\n%s" % (
            "its window is still shown: the close never reached it" if wid in shown
            else "its window is gone: the program hangs in its end",
            s.log("tallomir")[-2000:], s.log("openbox")[-1000:]))
    check(code == 0, "closing ends the program with code 0 (got %s)" % code)


def main():
    refuse_real_buses("e2e_tray")
    run_cases("e2e_tray", (with_tray, tray_goes_away, without_tray), os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
