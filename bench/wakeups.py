#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""How often a running countdown wakes the processor, beside a bare Qt label that changes once a
second, in one run.

    wakeups.py BUILD-DIR [SECONDS [OTHER-TALLOMIR]]

BUILD-DIR: a build with -DTALLOMIR_BENCH=ON (RelWithDebInfo, no sanitizers). Runs under
tests/support/isolated.sh, on buses of its own inside those, on an Xvfb of its own with openbox
and a tray (trayer), as the end-to-end tests' desktop. A wakeup is a context switch of any thread
of the process, voluntary or not, counted from /proc/PID/task/*/status over SECONDS (default 60)
in each state:

  shown          a countdown of an hour that hangs up, handed over with --tiempo --colgar
                 --empezar, the window on screen;
  hidden         the same, the window minimised into the tray;
  hidden+option  a new countdown with --inactividad 1000/5 --red lo (a sample every 2 s), the
                 window minimised into the tray again;

while `bench_bare_window clock` (a bare QApplication with a label whose text changes once a
second, built with the same flags) runs beside it over the same seconds, twice: as Qt starts it,
and with QT_XCB_NO_MITSHM=1 as the program sets it for itself. OTHER: another build's tallomir
(an earlier version) put through the same states afterwards. Each figure is followed by each
thread's share.
"""
import glob
import os
import shutil
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
from desktop import (Session, refuse_real_buses, start_buses, start_desktop,  # noqa: E402
                     start_logind, tray_icon, wait_for, window_info)


def threads(pid):
    """Context switches of each thread of the process so far, by thread id and name."""
    counts = {}
    for task in glob.glob("/proc/%d/task/*" % pid):
        try:
            with open(task + "/status") as f:
                lines = f.read().splitlines()
        except OSError:
            continue  # a thread that ended meanwhile
        name = lines[0].split(None, 1)[1] if lines and lines[0].startswith("Name:") else "?"
        counts[(os.path.basename(task), name)] = sum(
            int(line.split()[1]) for line in lines
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
    return counts


def per_second(pids, seconds):
    """Wakeups per second of each process over the same seconds, and of each of its threads
    (name: per second)."""
    before = [threads(p) for p in pids]
    began = time.monotonic()
    time.sleep(seconds)
    took = time.monotonic() - began
    figures = []
    for pid, then in zip(pids, before):
        now = threads(pid)
        each = {}
        for key, count in now.items():
            each[key[1]] = each.get(key[1], 0) + (count - then.get(key, 0)) / took
        figures.append((sum(each.values()), each))
    return figures


def hand_over(s, program, *options):
    s.run(program, *options)


def measure(s, program, seconds, floors):
    """The three states of one program; the floor's figures over the same seconds."""
    env = dict(s.env, QT_QPA_PLATFORM="xcb", LANG="es_ES.UTF-8")
    app = s.start("tallomir", [program], env=env)
    wid = wait_for(lambda: s.run("xdotool", "search", "--onlyvisible", "--classname",
                                 "^tallomir$", ok=False).split(), "the window", timeout=30)[0]
    figures = {}
    try:
        hand_over(s, program, "--tiempo", "1:00:00", "--colgar", "--empezar")
        time.sleep(3)
        figures["shown"] = per_second([app.pid] + [f.pid for f in floors], seconds)
        s.run("xdotool", "windowminimize", wid)
        wait_for(lambda: not window_info(s, wid)[0], "the window to hide")
        wait_for(lambda: tray_icon(s), "the tray icon")
        time.sleep(3)
        figures["hidden"] = per_second([app.pid] + [f.pid for f in floors], seconds)
        hand_over(s, program, "--detener")
        hand_over(s, program, "--tiempo", "1:00:00", "--colgar", "--inactividad", "1000/5",
                  "--red", "lo", "--empezar")
        # Empezar from outside brings the window back: into the tray again.
        wait_for(lambda: window_info(s, wid)[0], "the window to come back")
        s.run("xdotool", "windowminimize", wid)
        wait_for(lambda: not window_info(s, wid)[0], "the window to hide again")
        time.sleep(3)
        figures["hidden+option"] = per_second([app.pid] + [f.pid for f in floors], seconds)
        state = s.run(program, "--estado", ok=False)
        print("%s: %s" % (program, state.strip()), flush=True)
    finally:
        s.stop(app)
    return figures


def main():
    refuse_real_buses("wakeups")
    build = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    programs = [os.path.join(build, "tallomir")]
    if len(sys.argv) > 3:
        programs.append(os.path.abspath(sys.argv[3]))
    tmp = tempfile.mkdtemp(prefix="tallomir-bench-")
    s = Session(tmp)
    try:
        start_buses(s)
        start_desktop(s, tray=True)
        start_logind(s)
        bare = [os.path.join(build, "bench", "bench_bare_window"), "clock"]
        floors = [s.start("bare", bare, env=dict(s.env, QT_QPA_PLATFORM="xcb")),
                  s.start("bare-noshm", bare, env=dict(s.env, QT_QPA_PLATFORM="xcb",
                                                       QT_XCB_NO_MITSHM="1"))]
        wait_for(lambda: len(s.run("xdotool", "search", "--onlyvisible", "--name", "^bare$",
                                   ok=False).split()) == 2, "the bare windows")
        for program in programs:
            figures = measure(s, program, seconds, floors)
            for state in ("shown", "hidden", "hidden+option"):
                (mine, of_mine), (bare, of_bare), (noshm, of_noshm) = figures[state]
                print("%-14s %-40s %6.2f /s   bare label %6.2f /s, without MIT-SHM %6.2f /s" % (
                    state, program, mine, bare, noshm), flush=True)
                for label, each in (("program", of_mine), ("bare", of_bare),
                                    ("bare without MIT-SHM", of_noshm)):
                    print("  %s: %s" % (label, ", ".join("%s %.2f" % (name, rate) for name, rate
                                                         in sorted(each.items()) if rate > 0.005)))
    finally:
        s.close()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
