#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The real program on a clock set a few seconds before a change of summer time in
Europe/Madrid (libfaketime), driven as a user would: a countdown that crosses the change ends
when its time has passed, neither at the change nor an hour late.

    e2e_clock.py PATH-TO-TALLOMIR

Runs only on private D-Bus buses (tests/support/isolated.sh); python-dbusmock's logind records
when the shut-down is asked for.
"""
import calendar
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (Fail, check, click, refuse_real_buses, run_cases, start_desktop,  # noqa: E402
                     start_logind, stop_glyph_shown, wait_for)

FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
CHK_APAGAR = (24, 118)
EDT_TIEMPO = (81, 22)


def poweroff_times(log):
    """The times (the mock's own clock, not the program's) at which PowerOff was asked."""
    with open(log) as f:
        return [float(m.group(1)) for m in re.finditer(r"^([\d.]+) PowerOff", f.read(),
                                                       re.MULTILINE)]


def start_at(s, program, utc):
    """The program on a clock that reads utc ("YYYY-MM-DD HH:MM:SS") now, in Madrid's zone."""
    offset = calendar.timegm(time.strptime(utc, "%Y-%m-%d %H:%M:%S")) - int(time.time())
    env = dict(s.env)
    env.update({"QT_QPA_PLATFORM": "xcb", "LANG": "es_ES.UTF-8", "TZ": "Europe/Madrid",
                "LD_PRELOAD": FAKETIME, "FAKETIME": "%+ds" % offset,
                "FAKETIME_DONT_FAKE_MONOTONIC": "1",
                "ASAN_OPTIONS": env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"})
    app = s.start("tallomir", [program], env=env)
    wid = wait_for(lambda: s.run("xdotool", "search", "--onlyvisible", "--classname",
                                 "^tallomir$", ok=False).split(), "the window", timeout=30)[0]
    return app, wid


def run_across(s, program, utc, typed, seconds):
    """Starts a countdown of `typed` with shut-down ticked at the clock reading `utc`; it must
    ask for the shut-down `seconds` later."""
    if not os.path.exists(FAKETIME):
        raise Fail("libfaketime is not installed (package faketime)")
    start_desktop(s, tray=False)
    logind_log = start_logind(s)
    app, wid = start_at(s, program, utc)
    s.run("xdotool", "windowactivate", "--sync", wid)
    click(s, wid, *CHK_APAGAR)
    click(s, wid, *EDT_TIEMPO)
    s.run("xdotool", "key", "Home", "shift+End")
    s.run("xdotool", "type", "--delay", "40", typed)
    s.run("xdotool", "key", "Return")
    started = time.time()
    wait_for(lambda: stop_glyph_shown(s, wid), "the countdown to run (Stop face)")
    print("ok: %s started at %s UTC" % (typed, utc), flush=True)
    # Past the change (a few seconds in), the countdown still runs and nothing was asked.
    time.sleep(max(0.0, started + min(seconds - 3, 15) - time.time()))
    check(not poweroff_times(logind_log), "no shut-down when the clock changes")
    asked = wait_for(lambda: poweroff_times(logind_log), "the shut-down", timeout=seconds + 10)
    took = asked[0] - started
    check(seconds - 1.5 <= took <= seconds + 1.5,
          "the shut-down comes %d s after the start (took %.1f s)" % (seconds, took))
    check(app.poll() is None, "the program goes on running")


def spring_change_does_not_end_it_early(s, program):
    # 01:59:50 in Madrid; at 02:00 the clock goes to 03:00.
    run_across(s, program, "2026-03-29 00:59:50", "25", 25)


def autumn_change_does_not_stretch_it(s, program):
    # 02:59:50 summer time in Madrid; at 03:00 the clock goes back to 02:00.
    run_across(s, program, "2026-10-25 00:59:50", "20", 20)


def main():
    refuse_real_buses("e2e_clock")
    run_cases("e2e_clock", (spring_change_does_not_end_it_early,
                            autumn_change_does_not_stretch_it), os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
