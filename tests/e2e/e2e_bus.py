#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The real program under Xvfb while the system bus daemon is stopped (SIGSTOP): the window must
come up at once, since the bus is reached only when an action needs it. A start with "Apagar el
ordenador" ticked then asks logind, within its bound, finds no answer and asks the user whether
to start anyway; No leaves the window idle.

    e2e_bus.py PATH-TO-TALLOMIR

Runs only on private D-Bus buses (tests/support/isolated.sh), and within them on buses of the
run's own. Set TALLOMIR_E2E_SHOTS to a folder to keep the screenshots.
"""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (check, click, refuse_real_buses, run_cases, shot,  # noqa: E402
                     start_desktop, start_glyph_shown, start_program, wait_for)

CHK_APAGAR = (24, 118)
EDT_TIEMPO = (81, 22)
QUESTION_TITLE = "Atenci"


def system_bus_daemon(s):
    return next(proc for name, proc in s.procs if name == "system-bus")


def window_comes_up_with_a_stopped_system_bus(s, program):
    start_desktop(s, tray=False)
    daemon = system_bus_daemon(s)
    os.kill(daemon.pid, signal.SIGSTOP)
    try:
        started = time.monotonic()
        app, wid = start_program(s, program)
        took = time.monotonic() - started
        check(took < 8, "the window came up in %.1f s with the system bus stopped" % took)
        shot(s, "e2e-bus-window")

        s.run("xdotool", "windowactivate", "--sync", wid)
        click(s, wid, *CHK_APAGAR)
        click(s, wid, *EDT_TIEMPO)
        s.run("xdotool", "key", "Home", "shift+End")
        s.run("xdotool", "type", "--delay", "60", "30")
        asked = time.monotonic()
        s.run("xdotool", "key", "Return")
        box = wait_for(lambda: s.run("xdotool", "search", "--onlyvisible", "--name",
                                     QUESTION_TITLE, ok=False).split(), "the question", 10)[0]
        took = time.monotonic() - asked
        check(took < 6, "the question came %.1f s after Start, within the bound" % took)
        shot(s, "e2e-bus-question")
        s.run("xdotool", "windowactivate", "--sync", box)
        s.run("xdotool", "key", "Escape")  # No
        wait_for(lambda: not s.run("xdotool", "search", "--onlyvisible", "--name",
                                   QUESTION_TITLE, ok=False).split(), "the question to close")
        check(start_glyph_shown(s, wid), "answered No, the window stays idle")
        check(app.poll() is None, "the program goes on running")
    finally:
        os.kill(daemon.pid, signal.SIGCONT)


def main():
    refuse_real_buses("e2e_bus")
    run_cases("e2e_bus", (window_comes_up_with_a_stopped_system_bus,),
              os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
