#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The real program against a real systemd: Debian booted in a container (systemd as PID 1,
dbus-daemon, logind, polkit, journald), the program of the build folder run there as a user in a
logind session, on an Xvfb of this machine, driven with xdotool from here. The container is of
the release that made the build (see container.py).

    e2e_systemd.py BUILD-FOLDER

- In a graphical session on seat0: logind's idle hold is listed by systemd-inhibit while a
  countdown runs and not after Detener; a 3 s countdown with Apagar powers the container off,
  and the journal keeps the program's line.
- The same with Reiniciar restarts it.
- In a session without a seat (a remote login), polkit answers "challenge": Start asks first,
  and, started anyway, the refusal of logind is told in a box and in the journal, and the
  container goes on running.
- A countdown started with --suspender asks logind for Suspend, never PowerOff: either the
  container's systemd goes to sleep, or the refusal is told (a question at Start, a box and the
  journal at the end). It is never silent. The container's /sys is read-only (a sleep there
  would be this machine's): the case refuses to run otherwise.

Needs root (debootstrap, systemd-nspawn): skips otherwise (exit code 77). The container's tree
is made on the first run and kept (see container.py). Every boot has a wall-clock bound, and
nothing is asked of logind before the container's hostname shows that it is the container that
answers. Runs, like every test, under tests/support/isolated.sh.
"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import container  # noqa: E402
from desktop import (Fail, check, click, refuse_real_buses, run_cases, shot,  # noqa: E402
                     start_desktop, start_glyph_shown, stop_glyph_shown, wait_for)

CHK_RESET = (24, 93)
CHK_APAGAR = (24, 118)
EDT_TIEMPO = (81, 22)
BTN_START = (150, 22)
QUESTION = "\u00a1Atenci\u00f3n!"
REFUSAL = "Jarl!"
HOLD = ("Tallomir 2.0", "idle", "Cuenta atr\u00e1s en curso", "block")
REQUEST_OFF = "Fin de la cuenta atr\u00e1s: se pide apagar el ordenador."
REQUEST_REBOOT = "Fin de la cuenta atr\u00e1s: se pide reiniciar el ordenador."
REFUSED_OFF = "\u00a1No se ha podido apagar el ordenador! Respuesta de logind"
REQUEST_SUSPEND = "Fin de la cuenta atr\u00e1s: se pide suspender el ordenador."
REFUSED_SUSPEND = "\u00a1No se ha podido suspender el ordenador! Respuesta de logind"
REAL_REFUSAL = ("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired: "
                "Interactive authentication required.")


class World:
    """The build folder bound into each container, and the cached tree."""

    def __init__(self, build, tree):
        self.build = build
        self.tree = tree


def boot(s, world, name):
    ct = container.Container(s, world.tree, world.build, name)
    s.containers.append(ct)
    ct.boot()
    return ct


def start_program(s, ct, seat, options=()):
    """The program of the build folder in a new session of the container's user, with its
    options; its window."""
    display = s.env["DISPLAY"]
    argv = ["env", "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "LANG=es_ES.UTF-8",
            # A program that the machine switches off cannot report leaks.
            "ASAN_OPTIONS=detect_leaks=0",
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1", "/opt/tallomir/tallomir",
            *options]
    app = ct.session("tallomir", argv, seat)
    wid = wait_for(lambda: app.poll() is None and s.run(
        "xdotool", "search", "--onlyvisible", "--classname", "^tallomir$", ok=False).split(),
        "the window", timeout=60)
    if app.poll() is not None:
        raise Fail("the program ended with %s: %s" % (app.returncode, s.log("tallomir")[-2000:]))
    sessions = ct.inside("loginctl", "list-sessions", "--no-legend")
    print("logind's sessions:", sessions.strip(), flush=True)
    # Since systemd 256 the user's own service manager has a session too, of class "manager".
    mine = [line.split()[0] for line in sessions.splitlines() if container.USER in line.split()
            and ct.inside("loginctl", "show-session", line.split()[0], "--value", "-p",
                          "Class").strip() != "manager"]
    check(len(mine) == 1, "the program runs in a session of %s" % container.USER)
    props = ct.inside("loginctl", "show-session", mine[0], "-p", "Seat", "-p", "Active",
                      "-p", "Remote", "-p", "Type")
    print(props.strip().replace("\n", ", "), flush=True)
    check(("Seat=seat0" in props) == seat and "Active=yes" in props,
          "an active session %s" % ("on seat0" if seat else "without a seat"))
    return app, wid[0]


def type_time(s, wid, text):
    click(s, wid, *EDT_TIEMPO)
    s.run("xdotool", "key", "Home", "shift+End")
    s.run("xdotool", "type", "--delay", "60", text)


def start_with_alt_e(s, wid):
    s.run("xdotool", "windowactivate", "--sync", wid)
    s.run("xdotool", "key", "alt+e")


def boxes(s, caption):
    """The program's shown windows with this caption (read as UTF-8 from _NET_WM_NAME: xdotool
    matches names in another encoding)."""
    found = []
    for wid in s.run("xdotool", "search", "--onlyvisible", "--classname", "^tallomir$",
                     ok=False).split():
        name = s.run("xprop", "-id", wid, "_NET_WM_NAME", ok=False)
        if name.strip().endswith(' = "%s"' % caption):
            found.append(wid)
    return found


def answer(s, wid, key):
    s.run("xdotool", "windowactivate", "--sync", wid)
    s.run("xdotool", "key", key)


def inhibitors(ct):
    """logind's inhibitors as systemd-inhibit lists them inside, one string per line."""
    return ct.inside("systemd-inhibit", "--list", "--no-pager", "--no-legend").splitlines()


def held(ct):
    return [line for line in inhibitors(ct) if all(field in line for field in HOLD)]


def messages(ct):
    """The program's journal lines: (text after the time of day, priority, time written)."""
    return [(re.sub(r"^\d\d:\d\d:\d\d: ", "", " ".join(entry.get("MESSAGE", "").split())),
             entry.get("PRIORITY"), int(entry.get("__REALTIME_TIMESTAMP", 0)) / 1e6)
            for entry in ct.journal_entries("tallomir")]


def power_off_in_a_seat_session(s, world):
    start_desktop(s, tray=False)
    ct = boot(s, world, "poweroff")
    app, wid = start_program(s, ct, seat=True)
    click(s, wid, *CHK_APAGAR)
    type_time(s, wid, "1:00")
    start_with_alt_e(s, wid)
    wait_for(lambda: stop_glyph_shown(s, wid), "the countdown to run (Stop face)")
    check(not boxes(s, QUESTION), "on seat0 Start asks nothing: logind grants the power-off")
    hold = wait_for(lambda: held(ct), "the idle hold in systemd-inhibit --list")
    check(len(hold) == 1, "systemd-inhibit lists the hold while counting: %s"
          % " ".join(hold[0].split()))
    click(s, wid, *BTN_START)
    wait_for(lambda: start_glyph_shown(s, wid), "Detener to stop the countdown")
    wait_for(lambda: not held(ct), "the hold to go after Detener")
    print("ok: not listed after Detener", flush=True)

    type_time(s, wid, "3")
    start_with_alt_e(s, wid)
    started = time.monotonic()
    code = ct.wait_end(30)
    ended = time.time()
    if code is None:
        shot(s, "e2e-systemd-poweroff")
        raise Fail("the container still runs 30 s after a 3 s countdown with Apagar: %s"
                   % s.log("tallomir")[-2000:])
    check(code == container.POWERED_OFF,
          "the container powered off %.1f s after Empezar (nspawn ended with %d)"
          % (time.monotonic() - started, code))
    lines = messages(ct)
    print("journal:", lines, flush=True)
    if lines:
        print("note: the container was gone %.2f s after the line was written"
              % (ended - lines[-1][2]), flush=True)
    check([m for m, _, _ in lines] == [REQUEST_OFF], "the journal holds the program's line")


def restart_in_a_seat_session(s, world):
    start_desktop(s, tray=False)
    ct = boot(s, world, "reboot")
    app, wid = start_program(s, ct, seat=True)
    click(s, wid, *CHK_RESET)
    type_time(s, wid, "3")
    start_with_alt_e(s, wid)
    code = ct.wait_end(30)
    if code is None:
        raise Fail("the container still runs 30 s after a 3 s countdown with Reiniciar: %s"
                   % s.log("tallomir")[-2000:])
    check(code == container.REBOOTED, "the container restarted (nspawn ended with %d)" % code)
    check([m for m, _, _ in messages(ct)] == [REQUEST_REBOOT],
          "the journal holds the program's line")


def refused_in_a_session_without_seat(s, world):
    start_desktop(s, tray=False)
    ct = boot(s, world, "refusal")
    check(ct.inside("busctl", "call", "org.freedesktop.login1", "/org/freedesktop/login1",
                    "org.freedesktop.login1.Manager", "CanPowerOff").strip() == 's "yes"',
          "root may power off")  # the user's own answer is read by the program
    app, wid = start_program(s, ct, seat=False)
    click(s, wid, *CHK_APAGAR)
    type_time(s, wid, "3")
    asked = ct.inside("runuser", "-l", container.USER, "-c", "busctl call "
                      "org.freedesktop.login1 /org/freedesktop/login1 "
                      "org.freedesktop.login1.Manager CanPowerOff").strip()
    check(asked == 's "challenge"', "logind answers the user %s without a seat" % asked)
    start_with_alt_e(s, wid)
    question = wait_for(lambda: boxes(s, QUESTION), "the question at Start", timeout=15)[0]
    shot(s, "e2e-systemd-question")
    check(not stop_glyph_shown(s, wid), "Start asks first: nothing counts while it waits")
    answer(s, question, "Return")  # Sí, the default button
    wait_for(lambda: stop_glyph_shown(s, wid), "the countdown to run once started anyway")
    wait_for(lambda: boxes(s, REFUSAL), "the report of the refusal", timeout=20)[0]
    shot(s, "e2e-systemd-refusal")
    print("ok: the refusal is reported in a box", flush=True)
    lines = messages(ct)
    print("journal:", lines, flush=True)
    check(lines and lines[0][0] == REQUEST_OFF, "the journal holds the request first")
    refused = [(m, p) for m, p, _ in lines if m.startswith(REFUSED_OFF)]
    check(len(refused) == 1 and refused[0][0].endswith(": " + REAL_REFUSAL),
          "and then the refusal, with logind's own error")
    faults = []
    if refused[0][1] != "4":
        faults.append("the refusal is written at priority %s, not warning (4)" % refused[0][1])
    state = ct.inside("systemctl", "is-system-running", ok=False).strip()
    check(ct.nspawn.poll() is None and state in ("running", "degraded"),
          "the container still runs (%s)" % state)
    check(app.poll() is None, "and so does the program")
    answer(s, boxes(s, REFUSAL)[0], "Return")
    wait_for(lambda: not boxes(s, REFUSAL), "the report to close on Enter")
    if faults:
        raise Fail("; ".join(faults))


def suspend_in_a_seat_session(s, world):
    start_desktop(s, tray=False)
    ct = boot(s, world, "suspend")
    check(ct.inside("sh", "-c", "test -w /sys/power/state && echo writable || echo read-only")
          .strip() == "read-only", "the container cannot put this machine to sleep")
    can = ct.inside("runuser", "-l", container.USER, "-c", "busctl call org.freedesktop.login1 "
                    "/org/freedesktop/login1 org.freedesktop.login1.Manager CanSuspend",
                    ok=False).strip()
    print("CanSuspend for the user:", can, flush=True)
    # The options fill the window; Alt+E starts, as a user would.
    app, wid = start_program(s, ct, True, ("--tiempo", "0:0:4", "--suspender"))
    start_with_alt_e(s, wid)
    if can != 's "yes"':
        question = wait_for(lambda: boxes(s, QUESTION), "the question at Start", timeout=15)[0]
        print("ok: Start told that logind would not suspend", flush=True)
        answer(s, question, "Return")  # Sí: started anyway

    def told():
        slept = ct.inside("journalctl", "--no-pager", "-q", "-o", "cat", "-u",
                          "systemd-suspend.service", ok=False).strip()
        return slept or boxes(s, REFUSAL)
    how = wait_for(told, "the suspend, or the report of its refusal", timeout=30)
    lines = messages(ct)
    print("journal:", lines, flush=True)
    check(lines and lines[0][0] == REQUEST_SUSPEND, "the journal holds the request")
    if isinstance(how, list):
        shot(s, "e2e-systemd-suspend-refused")
        check([m for m, _, _ in lines if m.startswith(REFUSED_SUSPEND)],
              "the refusal is told in a box and in the journal")
        print("ok: the suspend was refused, and that was told", flush=True)
    else:
        print("ok: the container's systemd went to sleep: %s" % how.splitlines()[0], flush=True)
    check(ct.nspawn.poll() is None, "the container was not powered off")
    check(app.poll() is None and start_glyph_shown(s, wid), "the program is idle and goes on")


def chrooted():
    """Whether this process runs in a chroot: its root is not the root of PID 1 (as
    systemd-detect-virt --chroot asks)."""
    try:
        mine, init = os.stat("/"), os.stat("/proc/1/root")
    except OSError:
        return False
    return (mine.st_dev, mine.st_ino) != (init.st_dev, init.st_ino)


def main():
    refuse_real_buses("e2e_systemd")
    if os.geteuid() != 0:
        print("SKIP: e2e_systemd: needs root, to make a Debian tree with debootstrap and boot it "
              "with systemd-nspawn", flush=True)
        sys.exit(77)
    if chrooted():
        print("SKIP: e2e_systemd: runs in a chroot, where it cannot reach a container that it "
              "boots; scripts/test-trixie.sh runs it for a build made in a chroot from this "
              "machine's root (TALLOMIR_BUILD_ROOT)", flush=True)
        sys.exit(77)
    missing = [tool for tool in ("debootstrap", "systemd-nspawn", "nsenter")
               if not shutil.which(tool)]
    if missing:
        sys.exit("e2e_systemd: missing %s (scripts/install-deps.sh test installs them)"
                 % ", ".join(missing))
    build = os.path.abspath(sys.argv[1])
    try:
        tree = container.tree(os.path.join(build, "tallomir"))
    except (Fail, subprocess.CalledProcessError) as e:
        sys.exit("e2e_systemd: no container tree: %s" % e)
    world = World(build, tree)

    def in_containers(case):
        def run(s, program):
            s.containers = []
            try:
                case(s, program)
            finally:
                for ct in s.containers:
                    ct.close()
        run.__name__ = case.__name__
        return run
    run_cases("e2e_systemd", [in_containers(case) for case in (
        power_off_in_a_seat_session, restart_in_a_seat_session,
        refused_in_a_session_without_seat, suspend_in_a_seat_session)], world)


if __name__ == "__main__":
    main()
