#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Start-up memory and time of the program beside a bare Qt window, side by side in one run.

    startup_memory.py BUILD-DIR [N [OTHER-TALLOMIR]]

BUILD-DIR: a build with -DTALLOMIR_BENCH=ON (Release, no sanitizers, for figures that mean
something). Runs under tests/support/isolated.sh (private buses; the program owns its name on
the run's session bus). Starts each program N times (default 10), alternating, on an Xvfb of its
own; waits until its window is mapped (xdotool) and reads the peak resident set (VmHWM) from
/proc/PID/status two seconds later, and again after a user's first minute: a tooltip shown, a
message box opened and answered No, and for the program a countdown that runs for ten seconds
(handed over with `tallomir --tiempo 0:0:30 --colgar --empezar`, ended with `--detener`). Two
floors: the bare window empty, and with one line of text (a window with words loads fontconfig,
FreeType, HarfBuzz and a font), which is given the tooltip and the message box too. Prints the
medians, the time from the start to the window, and the ratios of the program's peaks to the
floors'. Also times `tallomir --estado` handed over to a running program.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def hwm_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def wait_window(name, env, timeout=30):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                             capture_output=True, text=True, env=env).stdout.split()
        if out:
            return True
        time.sleep(0.01)
    return False


def name_free(env, timeout=10):
    """Waits until no program holds Tallomir's name on the session bus: a start meanwhile would
    hand over to the one that is ending."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        held = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:io.github.tallomir.tallomir"],
            capture_output=True, text=True, env=env).stdout
        if "boolean false" in held:
            return
        time.sleep(0.01)


def xdotool(env, *args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True,
                          env=env).stdout.split()


def until(probe, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if probe():
            return True
        time.sleep(0.05)
    return False


# Where the user points, from the window's corner: a control with a tooltip, and what opens a
# message box (the program's Empezar with no action ticked asks whether to start anyway).
SPOTS = {"tallomir": ((145, 141), (163, 21)), "text": ((12, 6), (110, 200))}


def user_minute(kind, pid, argv, title, env):
    """What a user does in the first minute; returns what could not be seen to happen."""
    missed = []
    window = xdotool(env, "search", "--onlyvisible", "--name", title)[0]
    # A window that a user started has the focus (Qt shows tooltips in the active window only);
    # the Xvfb here has no window manager to give it.
    xdotool(env, "windowfocus", "--sync", window)
    corner = dict(v.split("=") for v in xdotool(env, "getwindowgeometry", "--shell", window))
    x, y = int(corner["X"]), int(corner["Y"])
    (tip_x, tip_y), (box_x, box_y) = SPOTS[kind]
    shown = set(xdotool(env, "search", "--onlyvisible", "--pid", pid))
    xdotool(env, "mousemove", x + tip_x, y + tip_y)
    if not until(lambda: set(xdotool(env, "search", "--onlyvisible", "--pid", pid)) - shown, 5):
        missed.append("tooltip")
    time.sleep(1)
    xdotool(env, "mousemove", x + box_x, y + box_y, "click", "1")
    asked = lambda: xdotool(env, "search", "--onlyvisible", "--name", "Atenci")
    if until(asked, 5):
        time.sleep(0.5)
        xdotool(env, "key", "Escape")
        if not until(lambda: not asked(), 5):
            missed.append("message box answered")
    else:
        missed.append("message box")
    if kind == "tallomir":
        began = subprocess.run([argv[0], "--tiempo", "0:0:30", "--colgar", "--empezar"], env=env,
                               capture_output=True, text=True, timeout=60)
        time.sleep(10)
        ended = subprocess.run([argv[0], "--detener"], env=env, capture_output=True, text=True,
                               timeout=60)
        if began.returncode != 0 or ended.returncode != 0:
            missed.append("countdown (%s / %s)" % (began.stderr.strip(), ended.stderr.strip()))
    return missed


def one(kind, argv, title, env, tries=3):
    """Peak at two seconds, time to the window, peak after the user's minute (or None); a start
    that could not reach the X server (a shared, busy machine's Xvfb now and then refuses a
    connection) measured nothing and is made again."""
    for _ in range(tries - 1):
        try:
            return one_start(kind, argv, title, env)
        except NoDisplay:
            print("retried: %s could not connect to the display" % argv[0], file=sys.stderr)
    return one_start(kind, argv, title, env)


class NoDisplay(Exception):
    pass


def one_start(kind, argv, title, env):
    name_free(env)
    began = time.monotonic()
    errors = tempfile.TemporaryFile()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=errors)
    try:
        if not wait_window(title, env):
            errors.seek(0)
            said = errors.read().decode(errors="replace")
            if "could not connect to display" in said:
                raise NoDisplay()
            print(said, file=sys.stderr)
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True,
                                  text=True).stdout
            raise SystemExit("no window: %s (exit %s)\n%s" % (" ".join(argv), proc.poll(), tree))
        shown = time.monotonic() - began
        time.sleep(2)
        early = hwm_kb(proc.pid)
        if kind == "bare":
            return early, shown, None
        missed = user_minute(kind, proc.pid, argv, title, env)
        if missed:
            print("%s: not seen: %s" % (argv[0], ", ".join(missed)), file=sys.stderr)
        return early, shown, hwm_kb(proc.pid)
    finally:
        proc.terminate()
        proc.wait(10)


def handed_over(program, env, n):
    """The median time of `--estado` handed over to the program that runs."""
    name_free(env)
    running = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        wait_window("^Tallomir", env)
        took = []
        for _ in range(n):
            began = time.monotonic()
            subprocess.run([program, "--estado"], env=env, capture_output=True)
            took.append(time.monotonic() - began)
        return statistics.median(took) * 1000
    finally:
        running.terminate()
        running.wait(10)


def main():
    build = os.path.abspath(sys.argv[1])
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    if os.environ.get("TALLOMIR_PRIVATE_BUSES") != "1":
        raise SystemExit("run under tests/support/isolated.sh")
    # Xvfb picks a free display and writes its number once it serves it.
    ready, told = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(told), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], stderr=subprocess.DEVNULL, pass_fds=(told,))
    os.close(told)
    try:
        with os.fdopen(ready) as number:
            display = ":" + number.readline().strip()
        if display == ":":
            raise SystemExit("Xvfb did not start")
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", LANG="es_ES.UTF-8")
        program = os.path.join(build, "tallomir")
        bare = os.path.join(build, "bench", "bench_bare_window")
        programs = {"bare": [bare], "text": [bare, "text"], "tallomir": [program]}
        if len(sys.argv) > 3:
            programs["other"] = [os.path.abspath(sys.argv[3])]
        figures = {name: [] for name in programs}
        for _ in range(n):
            for name, argv in programs.items():
                kind = "bare" if name == "bare" else "text" if name == "text" else "tallomir"
                figures[name].append(one(kind, argv, "^bare" if argv[0] == bare else "^Tallomir",
                                         env))
        mb = lambda runs, i: statistics.median(r[i] for r in runs) / 1024
        for name, runs in figures.items():
            after = "" if name == "bare" else "  after a minute %6.1f MB" % mb(runs, 2)
            print("%-8s peak at 2 s %6.1f MB%s  window after %5.0f ms" % (
                name, mb(runs, 0), after, statistics.median(r[1] for r in runs) * 1000))
        for name in figures:
            if name not in ("bare", "text"):
                print("ratio    %-8s to text: at 2 s %.3f, after a minute %.3f" % (
                    name, mb(figures[name], 0) / mb(figures["text"], 0),
                    mb(figures[name], 2) / mb(figures["text"], 2)))
        for name, argv in programs.items():
            if name not in ("bare", "text"):
                print("--estado  %-8s handed over: %.0f ms" % (name, handed_over(argv[0], env, n)))
    finally:
        xvfb.terminate()
        xvfb.wait(10)


if __name__ == "__main__":
    main()
