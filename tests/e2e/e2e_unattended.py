#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The real program left alone with a countdown: logind's idle inhibitor is held from Empezar
and let go when the user stops, at the end, and when the window closes; a minute before a
shut-down a desktop notification warns, and its "Detener" stops the countdown so that nothing
goes down.

    e2e_unattended.py PATH-TO-TALLOMIR

Runs only on private D-Bus buses (tests/support/isolated.sh): python-dbusmock's logind on the
run's system bus, its notification daemon on the run's session bus.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (Fail, check, click, refuse_real_buses, run_cases, start_desktop,  # noqa: E402
                     start_glyph_shown, start_logind, start_program, stop_glyph_shown,
                     system_bus, wait_for, shot)

CHK_APAGAR = (24, 118)
CHK_COLGAR_INET = (24, 68)
EDT_TIEMPO = (81, 22)
BTN_START = (150, 22)
NOTIFY = "org.freedesktop.Notifications"


def inhibitors(s):
    """logind's held inhibitors, as (what, who, why, mode)."""
    out = s.run("gdbus", "call", "--address", system_bus(s), "--dest", "org.freedesktop.login1",
                "--object-path", "/org/freedesktop/login1", "--method",
                "org.freedesktop.login1.Manager.ListInhibitors")
    return re.findall(r"\('([^']*)', '([^']*)', '([^']*)', '([^']*)', uint32", out)


OURS = ("idle", "Tallomir 2.0", "Cuenta atr\u00e1s en curso", "block")


def held(s):
    return inhibitors(s) == [OURS]


def start_notifications(s, capabilities):
    log = os.path.join(s.tmp, "notify-calls.log")
    s.start("notifications", ["/usr/bin/python3", "-m", "dbusmock", "--session", "-t",
                              "notification_daemon", "-p",
                              '{"capabilities": "%s"}' % capabilities, "-l", log])
    wait_for(lambda: s.run("gdbus", "call", "--session", "--dest", NOTIFY, "--object-path",
                           "/org/freedesktop/Notifications", "--method",
                           NOTIFY + ".GetServerInformation", ok=False), "the notification mock")
    return log


def calls(log, method):
    with open(log) as f:
        return [m.group(1) or "" for m in re.finditer(r"^[\d.]+ %s(?: (.*))?$" % method,
                                                      f.read(), re.MULTILINE)]


def start_countdown(s, program, typed, boxes):
    app, wid = start_program(s, program)
    s.run("xdotool", "windowactivate", "--sync", wid)
    for box in boxes:
        click(s, wid, *box)
    click(s, wid, *EDT_TIEMPO)
    s.run("xdotool", "key", "Home", "shift+End")
    s.run("xdotool", "type", "--delay", "40", typed)
    check(inhibitors(s) == [], "nothing is held before Empezar")
    s.run("xdotool", "key", "Return")
    wait_for(lambda: stop_glyph_shown(s, wid), "the countdown to run (Stop face)")
    wait_for(lambda: held(s), "logind's idle inhibitor to be held")
    print("ok: %s started; logind holds %s" % (typed, OURS), flush=True)
    return app, wid


def held_until_the_user_stops(s, program):
    start_desktop(s, tray=False)
    start_logind(s)
    app, wid = start_countdown(s, program, "1:00", [CHK_COLGAR_INET])
    click(s, wid, *BTN_START)
    wait_for(lambda: start_glyph_shown(s, wid), "the Start face")
    wait_for(lambda: inhibitors(s) == [], "the inhibitor to go at the stop")
    print("ok: let go at the stop", flush=True)
    # And again from the next Empezar, let go at the end.
    click(s, wid, *EDT_TIEMPO)
    s.run("xdotool", "key", "Home", "shift+End")
    s.run("xdotool", "type", "--delay", "40", "3")
    s.run("xdotool", "key", "Return")
    wait_for(lambda: held(s), "the inhibitor held again")
    wait_for(lambda: start_glyph_shown(s, wid), "the end of the countdown", timeout=15)
    wait_for(lambda: inhibitors(s) == [], "the inhibitor to go at the end")
    print("ok: let go at the end", flush=True)
    check(app.poll() is None, "the program goes on running")


def let_go_when_the_window_closes(s, program):
    start_desktop(s, tray=False)
    start_logind(s)
    app, wid = start_countdown(s, program, "1:00", [CHK_COLGAR_INET])
    s.run("xdotool", "windowactivate", "--sync", wid)
    s.run("xdotool", "key", "alt+F4")
    app.wait(10)
    wait_for(lambda: inhibitors(s) == [], "the inhibitor to go with the program")
    print("ok: let go when the window closed", flush=True)


def warning_stops_the_countdown(s, program):
    start_desktop(s, tray=False)
    logind_log = start_logind(s)
    notify_log = start_notifications(s, "body actions")
    app, wid = start_countdown(s, program, "1:02", [CHK_APAGAR])
    # The time left reads one minute about two seconds after the start.
    notified = wait_for(lambda: calls(notify_log, "Notify"), "the warning", timeout=10)
    check(len(notified) == 1, "one warning")
    args = notified[0]
    print("Notify", args, flush=True)
    check('"Tallomir 2.0"' in args, "from Tallomir 2.0")
    check(re.search(r'"El ordenador se apagar\u00e1 a las \d\d:\d\d:\d\d"', args),
          "saying when the machine goes off")
    check("Detener" in args, "with a Detener button")
    check(re.search(r"urgency.*2", args), "critical")
    shot(s, "e2e-unattended-warning")
    # The notification daemon's user presses Detener: the key beside that label.
    actions = re.search(r"\[([^\]]*Detener[^\]]*)\]", args).group(1)
    items = re.findall(r'"([^"]*)"', actions)
    key = dict(zip(items[1::2], items[0::2]))["Detener"]
    s.run("gdbus", "call", "--session", "--dest", NOTIFY, "--object-path",
          "/org/freedesktop/Notifications", "--method", "org.freedesktop.DBus.Mock.EmitSignal",
          NOTIFY, "ActionInvoked", "us", "[<uint32 1>, <'%s'>]" % key)
    wait_for(lambda: start_glyph_shown(s, wid), "Detener to stop the countdown")
    wait_for(lambda: inhibitors(s) == [], "the inhibitor to go")
    wait_for(lambda: calls(notify_log, "CloseNotification"), "the warning to be closed")
    check(not calls(logind_log, "PowerOff"), "nothing goes down")
    check(app.poll() is None, "the program goes on running")


def held_when_power_off_arrives(s, program):
    """The end keeps the hold until its shut-down was requested: an idle suspend that is
    overdue must not come between the stop and the request."""
    start_desktop(s, tray=False)
    logind_log = start_logind(s)
    seen = os.path.join(s.tmp, "held-at-poweroff")
    # logind's PowerOff notes what is held as it arrives.
    s.run("gdbus", "call", "--address", system_bus(s), "--dest", "org.freedesktop.login1",
          "--object-path", "/org/freedesktop/login1", "--method",
          "org.freedesktop.DBus.Mock.AddMethod", "org.freedesktop.login1.Manager", "PowerOff",
          "b", "", "import dbusmock.mockobject as m; open(%r, 'w').write("
          "repr([tuple(str(f) for f in i[:4]) for i in getattr(m, 'inhibitors', [])]))" % seen)
    app, wid = start_countdown(s, program, "3", [CHK_APAGAR])
    wait_for(lambda: calls(logind_log, "PowerOff"), "PowerOff", timeout=15)
    wait_for(lambda: os.path.exists(seen), "what was held at PowerOff")
    with open(seen) as f:
        at_power_off = f.read()
    print("held at PowerOff:", at_power_off, flush=True)
    check(repr(OURS) in at_power_off.replace('"', "'") or str(OURS) in at_power_off,
          "logind still lists the hold when PowerOff arrives")
    wait_for(lambda: inhibitors(s) == [], "the hold to go once the request was answered")
    check(app.poll() is None, "the program goes on running")


def main():
    refuse_real_buses("e2e_unattended")
    run_cases("e2e_unattended", (held_until_the_user_stops, let_go_when_the_window_closes,
                                 warning_stops_the_countdown, held_when_power_off_arrives),
              os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
