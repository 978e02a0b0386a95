#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The countdown's other ends, from the command line of the real program: suspend and hibernate
in the place of the shut-down, the end when a program ends (by its id or its name, never
before), the end at a time of day, and the refusals of a program that does not run and of two
power actions.

    e2e_ends.py PATH-TO-TALLOMIR

Runs only on private D-Bus buses (tests/support/isolated.sh): python-dbusmock's logind on the
run's system bus; the run's session bus carries the program's name.
"""
import datetime
import os
import random
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (check, refuse_real_buses, run_cases, start_desktop,  # noqa: E402
                     start_glyph_shown, start_logind, stop_glyph_shown, wait_for)
from e2e_script import calls, start_program, state, tallomir, windows  # noqa: E402

POWER = ("PowerOff", "Reboot", "Suspend", "Hibernate")


def requests(logind):
    return [m for m in POWER for _ in calls(logind, m)]


def sleeps(s, program):
    start_desktop(s, tray=False)
    logind = start_logind(s)
    app, wid = start_program(s, program, "--tiempo", "0:0:4", "--suspender", "--empezar")
    code, out = state(s, program)
    check(code == 0 and out.endswith("acciones: suspender."), "--estado names the suspend")
    wait_for(lambda: requests(logind), "a request on logind", timeout=20)
    check(requests(logind) == ["Suspend"], "Suspend, never PowerOff")
    check(calls(logind, "CanSuspend"), "CanSuspend asked at the start")
    # Awake again: the window is idle, nothing repeats, and the next start may hibernate.
    wait_for(lambda: start_glyph_shown(s, wid), "the idle window")
    code, _, _ = tallomir(s, program, "--tiempo", "0:0:3", "--hibernar", "--empezar")
    check(code == 0, "a hibernation started")
    wait_for(lambda: len(requests(logind)) == 2, "a second request on logind", timeout=20)
    check(requests(logind) == ["Suspend", "Hibernate"], "Hibernate, never PowerOff")
    time.sleep(2)
    check(requests(logind) == ["Suspend", "Hibernate"] and app.poll() is None,
          "nothing more, and the program goes on")


def own_program(s, name, count):
    """count processes of a program of the test's own, under a name no other process has."""
    path = os.path.join(s.tmp, name)
    shutil.copy("/bin/sleep", path)
    return [s.start("%s-%d" % (name, i), [path, "300"]) for i in range(count)]


def program_end(s, program):
    start_desktop(s, tray=False)
    logind = start_logind(s)
    name = "tlm%06d" % random.randrange(1000000)
    by_id = own_program(s, name + "a", 1)[0]
    app, wid = start_program(s, program, "--tiempo", "1:0:0", "--cuando-acabe", str(by_id.pid),
                             "--apagar", "--empezar")
    wait_for(lambda: stop_glyph_shown(s, wid), "the countdown to run")
    time.sleep(2)
    check(not requests(logind), "nothing before the process ends")
    s.stop(by_id)
    ended = time.monotonic()
    wait_for(lambda: requests(logind), "PowerOff after the process ended", timeout=10)
    print("ended %.1f s after the process" % (time.monotonic() - ended), flush=True)
    check(requests(logind) == ["PowerOff"], "PowerOff once")

    two = own_program(s, name + "b", 2)
    code, _, _ = tallomir(s, program, "--cuando-acabe", name + "b", "--suspender", "--empezar")
    check(code == 0, "started for a program by its name, without a time")
    code, out = state(s, program)
    check(code == 0 and out.startswith("Cuenta atr\u00e1s en marcha: quedan 23:59:5")
          and out.endswith("acciones: suspender, cuando acabe %sb." % name),
          "bounded by the longest countdown, and --estado names the program")
    s.stop(two[0])
    time.sleep(2)
    check(requests(logind) == ["PowerOff"], "one of its processes still runs: no end")
    s.stop(two[1])
    wait_for(lambda: len(requests(logind)) == 2, "Suspend once the last process ended",
             timeout=10)
    check(requests(logind) == ["PowerOff", "Suspend"] and app.poll() is None, "Suspend once")


def time_of_day(s, program):
    start_desktop(s, tray=False)
    logind = start_logind(s)
    at = (datetime.datetime.now() + datetime.timedelta(seconds=12)).replace(microsecond=0)
    app, wid = start_program(s, program, "--a-las", at.strftime("%H:%M:%S"), "--apagar",
                             "--empezar")
    code, out = state(s, program)
    check(code == 0 and out.startswith("Cuenta atr\u00e1s en marcha: quedan 0:00:")
          and (", termina a las %s," % at.strftime("%H:%M:%S")) in out,
          "the time left until then, and the time asked for")
    wait_for(lambda: requests(logind), "PowerOff at the time asked for", timeout=30)
    late = (datetime.datetime.now() - at).total_seconds()
    # As every countdown, it ends on the tick at which less than a second is left.
    check(-1.3 < late < 5.0, "at the time asked for (%.1f s after it)" % late)


WRONG = [
    (["--cuando-acabe", "tlm-nohay", "--apagar", "--empezar"],
     "No hay ning\u00fan programa \u00abtlm-nohay\u00bb en marcha"),
    (["--suspender", "--apagar", "--tiempo", "1:0:0", "--empezar"], "--suspender va solo"),
    (["--hibernar", "--suspender", "--empezar"], "va solo"),
    (["--a-las", "23:30", "--tiempo", "1:0:0", "--empezar"], "se excluyen"),
]


def refused(s, program):
    start_desktop(s, tray=False)
    logind = start_logind(s)
    app, wid = start_program(s, program)
    for args, reason in WRONG:
        code, out, err = tallomir(s, program, *args)
        check(code == 2 and not out and reason in err and "\n" not in err,
              "refused with 2 and its reason: %s" % " ".join(args))
    time.sleep(1)
    code, out = state(s, program)
    check(code == 3 and windows(s) == [wid] and not requests(logind), "nothing changed")


def main():
    refuse_real_buses("e2e_ends")
    run_cases("e2e_ends", (sleeps, program_end, time_of_day, refused),
              os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
