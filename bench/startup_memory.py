#!/usr/bin/python3
"""Start-up memory and time of the program beside a bare Qt window, side by side in one run.

    startup_memory.py BUILD-DIR [N [OTHER-TALLOMIR]]

BUILD-DIR: a build with -DTALLOMIR_BENCH=ON (Release, no sanitizers, for figures that mean
something). Runs under tests/support/isolated.sh (private buses; the program owns its name on
the run's session bus). Starts each program N times (default 10), alternating, on an Xvfb of its
own; once its window is mapped (xdotool), reads the peak resident set (VmHWM) from
/proc/PID/status, and the time from the start to the window. Two floors: the bare window empty,
and with one line of text (a window with words loads fontconfig, FreeType, HarfBuzz and a font).
Prints the medians and the ratios of the program's peak to each floor. Also times
`tallomir --estado` handed over to a running program.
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


def one(argv, title, env, tries=3):
    """One start, measured; a start that could not reach the X server (a shared, busy machine's
    Xvfb now and then refuses a connection) measured nothing and is made again."""
    for _ in range(tries - 1):
        try:
            return one_start(argv, title, env)
        except NoDisplay:
            print("retried: %s could not connect to the display" % argv[0], file=sys.stderr)
    return one_start(argv, title, env)


class NoDisplay(Exception):
    pass


def one_start(argv, title, env):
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
        time.sleep(0.3)  # what the first paint takes
        return hwm_kb(proc.pid), shown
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
                figures[name].append(one(argv, "^bare" if argv[0] == bare else "^Tallomir", env))
        for name, runs in figures.items():
            print("%-8s peak %6.1f MB  window after %5.0f ms" % (
                name, statistics.median(r[0] for r in runs) / 1024,
                statistics.median(r[1] for r in runs) * 1000))
        for floor_name in ("bare", "text"):
            floor = statistics.median(r[0] for r in figures[floor_name])
            for name in figures:
                if name not in ("bare", "text"):
                    print("ratio    %-8s to %-4s %.3f" % (name, floor_name, statistics.median(
                        r[0] for r in figures[name]) / floor))
        for name, argv in programs.items():
            if name not in ("bare", "text"):
                print("--estado  %-8s handed over: %.0f ms" % (name, handed_over(argv[0], env, n)))
    finally:
        xvfb.terminate()
        xvfb.wait(10)


if __name__ == "__main__":
    main()
