#!/usr/bin/python3
"""The real program under Xvfb, driven as a user would: the trip to the tray and back, the tray
menu's "Salir" during a countdown, and the ordinary minimise on a desktop without a tray.

    e2e_tray.py PATH-TO-TALLOMIR

Runs only on private D-Bus buses (tests/support/isolated.sh); a mock logind on the private
system bus records any power-off or restart. Set TALLOMIR_E2E_SHOTS to a folder to keep the
screenshots.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

REAL_SYSTEM_BUS = ("/run/dbus/system_bus_socket", "/var/run/dbus/system_bus_socket")


def refuse_real_buses():
    system = os.environ.get("DBUS_SYSTEM_BUS_ADDRESS", "")
    if (os.environ.get("TALLOMIR_PRIVATE_BUSES") != "1" or not system
            or any(path in system for path in REAL_SYSTEM_BUS)
            or not os.environ.get("DBUS_SESSION_BUS_ADDRESS")):
        sys.exit("e2e_tray: refusing to run without private D-Bus buses (use isolated.sh)")


class Fail(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Fail(what)
    print("ok:", what, flush=True)


def wait_for(probe, what, timeout=10.0, step=0.1):
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Fail("timed out waiting for " + what)
        time.sleep(step)


class Session:
    """The processes of one run; each is ended by its pid at the end."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.procs = []
        self.env = dict(os.environ)

    def start(self, name, argv, **kw):
        log = open(os.path.join(self.tmp, name + ".log"), "w")
        proc = subprocess.Popen(argv, env=kw.pop("env", self.env), stdout=log,
                                stderr=subprocess.STDOUT, **kw)
        self.procs.append((name, proc))
        return proc

    def stop(self, proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(5)

    def close(self):
        for _, proc in reversed(self.procs):
            self.stop(proc)

    def run(self, *argv, ok=True):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=15)
        if ok and result.returncode != 0:
            raise Fail("%s failed: %s" % (" ".join(argv), result.stderr.strip()))
        return result.stdout


def free_display():
    for n in range(91, 200):
        if not os.path.exists("/tmp/.X%d-lock" % n) and \
                not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    raise Fail("no free X display")


def start_desktop(s, tray):
    n = free_display()
    s.start("xvfb", ["Xvfb", ":%d" % n, "-screen", "0", "1024x768x24", "-nolisten", "tcp"])
    s.env["DISPLAY"] = ":%d" % n
    # The socket appears before the server answers: wait until it really serves clients.
    wait_for(lambda: os.path.exists("/tmp/.X11-unix/X%d" % n) and
             s.run("xdpyinfo", ok=False).strip(), "Xvfb")
    wm = None

    def openbox_up():
        nonlocal wm
        if wm is None or wm.poll() is not None:
            wm = s.start("openbox", ["openbox", "--sm-disable"])
        return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in s.run("xprop", "-root", ok=False)
    wait_for(openbox_up, "openbox", step=0.3)
    if tray:
        s.start("trayer", ["trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                           "request", "--height", "32", "--SetDockType", "true"])
        wait_for(lambda: s.run("xdotool", "search", "--classname", "^panel$", ok=False).strip(),
                 "trayer")


def start_logind(s):
    log = os.path.join(s.tmp, "logind-calls.log")
    s.start("logind", ["/usr/bin/python3", "-m", "dbusmock", "--system", "-t", "logind",
                       "-l", log])
    bus = s.env["DBUS_SYSTEM_BUS_ADDRESS"]
    wait_for(lambda: subprocess.run(
        ["dbus-send", "--bus=" + bus, "--print-reply", "--dest=org.freedesktop.login1",
         "/org/freedesktop/login1", "org.freedesktop.DBus.Peer.Ping"],
        capture_output=True, env=s.env).returncode == 0, "mock logind")
    return log


def start_program(s, program):
    env = dict(s.env)
    env["QT_QPA_PLATFORM"] = "xcb"
    env["LANG"] = "es_ES.UTF-8"
    proc = s.start("tallomir", [program], env=env)
    wid = wait_for(lambda: s.run("xdotool", "search", "--onlyvisible", "--classname",
                                 "^tallomir$", ok=False).split(), "the window")[0]
    return proc, wid


def window_info(s, wid):
    out = s.run("xwininfo", "-id", wid)
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", out).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", out).group(1))
    mapped = "IsViewable" in out
    return mapped, (x, y)


def iconic(s, wid):
    return "Iconic" in s.run("xprop", "-id", wid, "WM_STATE", ok=False)


def tray_icon(s):
    """The centre, in screen pixels, of the one icon docked in the tray, or None."""
    # Windows may come and go while the tree is read: a failed read counts as no icon.
    tree = s.run("xwininfo", "-root", "-tree", ok=False)
    lines = tree.splitlines()
    for i, line in enumerate(lines):
        if '"panel"' in line:
            for child in lines[i + 1:]:
                m = re.search(r"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", child)
                if m and "children" not in child:
                    w, h, x, y = map(int, m.groups())
                    if w > 4 and h > 4:
                        return (x + w // 2, y + h // 2)
                    return None
    return None


def shot(s, name):
    path = os.path.join(s.tmp, name + ".png")
    s.run("import", "-window", "root", path)
    keep = os.environ.get("TALLOMIR_E2E_SHOTS")
    if keep:
        os.makedirs(keep, exist_ok=True)
        shutil.copy(path, os.path.join(keep, name + ".png"))
    return path


def stop_glyph_shown(s, wid):
    """Whether the Start/Stop button shows the Stop face: the red X's fill colour is there."""
    path = os.path.join(s.tmp, "window.png")
    if os.path.exists(path):
        os.remove(path)
    s.run("import", "-window", wid, path, ok=False)  # a window not yet drawn: try again
    if not os.path.exists(path):
        return False
    pixels = s.run("convert", path, "-crop", "100x30+110+6", "txt:-", ok=False)
    return pixels.count("#800000") >= 10


def click(s, wid, x, y, button=1, repeat=1):
    s.run("xdotool", "mousemove", "--window", wid, str(x), str(y))
    s.run("xdotool", "click", "--repeat", str(repeat), "--delay", "120", str(button))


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
    time.sleep(0.5)
    shot(s, "e2e-tray-menu")
    s.run("xdotool", "key", "s")  # "&Salir"
    try:
        code = app.wait(10)
    except subprocess.TimeoutExpired:
        raise Fail("the program did not end after Salir")
    check(code == 0, "Salir during a countdown ends the program with code 0 (got %s)" % code)
    with open(calls) as f:
        log = f.read()
    check("PowerOff" not in log and "Reboot" not in log,
          "no power-off or restart was asked of logind")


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
        raise Fail("the program did not end on Alt+F4")
    check(code == 0, "closing ends the program with code 0 (got %s)" % code)


def main():
    refuse_real_buses()
    program = os.path.abspath(sys.argv[1])
    failed = False
    for case in (with_tray, without_tray):
        tmp = tempfile.mkdtemp(prefix="tallomir-e2e-")
        s = Session(tmp)
        try:
            print("==", case.__name__, flush=True)
            case(s, program)
        except Fail as e:
            failed = True
            print("FAIL:", case.__name__ + ":", e, flush=True)
            log = os.path.join(tmp, "tallomir.log")
            if os.path.exists(log):
                print(open(log).read()[-3000:])
        finally:
            s.close()
            shutil.rmtree(tmp, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
