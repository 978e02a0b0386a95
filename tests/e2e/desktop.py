# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""What the end-to-end tests share: a desktop of their own (Xvfb with openbox, optionally a tray
host), mock system services on the private system bus, the real program under xdotool, and the
processes of one run, each ended by its pid.

Standard library only; run with /usr/bin/python3 under tests/support/isolated.sh.
"""
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

REAL_SYSTEM_BUS = ("/run/dbus/system_bus_socket", "/var/run/dbus/system_bus_socket")


def refuse_real_buses(name):
    """Ends the test unless it runs on private buses: a PowerOff on the machine's own system
    bus would switch the machine off."""
    system = os.environ.get("DBUS_SYSTEM_BUS_ADDRESS", "")
    if (os.environ.get("TALLOMIR_PRIVATE_BUSES") != "1" or not system
            or any(path in system for path in REAL_SYSTEM_BUS)
            or not os.environ.get("DBUS_SESSION_BUS_ADDRESS")):
        sys.exit(name + ": refusing to run without private D-Bus buses (use isolated.sh)")


class Fail(Exception):
    pass


class Skip(Exception):
    """The machine cannot give what a case needs, for a reason outside the program (ctest shows
    the test as skipped: exit code 77)."""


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
        log.close()  # the child holds its own copy
        self.procs.append((name, proc))
        return proc

    def log(self, name):
        """What the process started under this name has written so far."""
        with open(os.path.join(self.tmp, name + ".log"), errors="replace") as f:
            return f.read()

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


def start_reporting(s, name, argv):
    """Starts a server that writes one line to the file descriptor named in its arguments
    ("{fd}") once it is ready; returns that line, or fails when none comes."""
    read, write = os.pipe()
    try:
        s.start(name, [arg.replace("{fd}", str(write)) for arg in argv], pass_fds=(write,))
    finally:
        os.close(write)
    with os.fdopen(read) as lines:
        # An empty read means the server has died.
        ready, _, _ = select.select([lines], [], [], 15)
        line = lines.readline().strip() if ready else ""
    if not line:
        raise Fail("%s did not start: %s" % (name, s.log(name)[-500:]))
    return line


def start_buses(s):
    """Session and system buses of the run's own, inside the private ones of isolated.sh:
    tests that run side by side on those never meet their mock services here."""
    for bus in ("session", "system"):
        # Named by the socket alone, as a system names its bus (a guid= would tie the program
        # to this run of the daemon, and a restarted one would be refused).
        address = "unix:path=" + os.path.join(s.tmp, bus + "_bus")
        start_reporting(s, bus + "-bus", [
            "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}",
            "--address=" + address])
        if any(path in address for path in REAL_SYSTEM_BUS):
            raise Fail("not a private bus: " + address)
        s.env["DBUS_%s_BUS_ADDRESS" % bus.upper()] = address


def start_xvfb(s):
    """An X server on a display that it picks itself: tests that run side by side never
    share one."""
    number = start_reporting(s, "xvfb", ["Xvfb", "-displayfd", "{fd}", "-screen", "0",
                                         "1024x768x24", "-nolisten", "tcp"])
    if not number.isdigit():
        raise Fail("Xvfb gave no display: " + number)
    s.env["DISPLAY"] = ":" + number
    wait_for(lambda: s.run("xdpyinfo", ok=False).strip(), "Xvfb")


def start_desktop(s, tray):
    start_xvfb(s)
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


def system_bus(s):
    return s.env["DBUS_SYSTEM_BUS_ADDRESS"]


def start_mock(s, template, service, path):
    """python-dbusmock's template on the private system bus; returns the file of its log, one
    line per call received: seconds, method, arguments."""
    log = os.path.join(s.tmp, template + "-calls.log")
    s.start(template, ["/usr/bin/python3", "-m", "dbusmock", "--system", "-t", template,
                       "-l", log])
    wait_for(lambda: subprocess.run(
        ["dbus-send", "--bus=" + system_bus(s), "--print-reply", "--dest=" + service, path,
         "org.freedesktop.DBus.Peer.Ping"],
        capture_output=True, env=s.env).returncode == 0, "mock " + template)
    return log


def start_logind(s):
    return start_mock(s, "logind", "org.freedesktop.login1", "/org/freedesktop/login1")


def start_program(s, program):
    env = dict(s.env)
    env["QT_QPA_PLATFORM"] = "xcb"
    env["LANG"] = "es_ES.UTF-8"
    proc = s.start("tallomir", [program], env=env)
    # A loaded machine (the sanitizers, tests side by side) may take a while to show it.
    wid = wait_for(lambda: s.run("xdotool", "search", "--onlyvisible", "--classname",
                                 "^tallomir$", ok=False).split(), "the window", timeout=30)[0]
    return proc, wid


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


def popup_menus(s, main):
    """The program's pop-up menus on the screen: its shown windows on the root other than the
    main window (a docked tray icon lives inside the tray's window)."""
    menus = []
    for wid in s.run("xdotool", "search", "--onlyvisible", "--classname", "^tallomir$",
                     ok=False).split():
        tree = s.run("xwininfo", "-id", wid, "-children", ok=False)
        if int(wid) != int(main) and re.search(r"Parent window id: \S+ \(the root window\)", tree):
            menus.append(wid)
    return menus


def window_info(s, wid):
    # The window manager's frame may go while xwininfo walks up to it (a minimise, a hide):
    # such a read fails and is made again.
    def read():
        out = s.run("xwininfo", "-id", wid, ok=False)
        return out if "Absolute upper-left Y:" in out and "Map State:" in out else None
    out = wait_for(read, "a reading of window %s" % wid, step=0.05)
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", out).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", out).group(1))
    mapped = "IsViewable" in out
    return mapped, (x, y)


def shot(s, name, window="root", display=None):
    """A screenshot of the window (of the run's display, or of the one named)."""
    path = os.path.join(s.tmp, name + ".png")
    s.run("import", *(("-display", display) if display else ()), "-window", window, path)
    keep = os.environ.get("TALLOMIR_E2E_SHOTS")
    if keep:
        os.makedirs(keep, exist_ok=True)
        shutil.copy(path, os.path.join(keep, name + ".png"))
    return path


def glyph_pixels(s, wid, colour):
    """How many pixels of the Start/Stop button's face have the colour; 0 while the window is
    not yet drawn."""
    path = os.path.join(s.tmp, "window.png")
    if os.path.exists(path):
        os.remove(path)
    s.run("import", "-window", wid, path, ok=False)  # a window not yet drawn: try again
    if not os.path.exists(path):
        return 0
    pixels = s.run("convert", path, "-crop", "100x30+110+6", "txt:-", ok=False)
    return pixels.count(colour)


def stop_glyph_shown(s, wid):
    """Whether the Start/Stop button shows the Stop face: the red X's fill colour is there."""
    return glyph_pixels(s, wid, "#800000") >= 10


def start_glyph_shown(s, wid):
    """Whether the button shows the Start face: the green tick's fill colour is there."""
    return glyph_pixels(s, wid, "#008000") >= 10


def click(s, wid, x, y, button=1, repeat=1):
    """Clicks at (x, y) in the window's client pixels."""
    s.run("xdotool", "mousemove", "--window", wid, str(x), str(y))
    s.run("xdotool", "click", "--repeat", str(repeat), "--delay", "120", str(button))


def run_cases(name, cases, program):
    """Runs each case in a session and a temporary folder of its own; exits 1 if one failed,
    77 if none failed and one was skipped."""
    failed = skipped = False
    for case in cases:
        tmp = tempfile.mkdtemp(prefix="tallomir-e2e-")
        s = Session(tmp)
        try:
            print("==", case.__name__, flush=True)
            start_buses(s)
            case(s, program)
        except Skip as e:
            skipped = True
            print("SKIP:", name + ":", case.__name__ + ":", e, flush=True)
        except Fail as e:
            failed = True
            print("FAIL:", name + ":", case.__name__ + ":", e, flush=True)
            log = os.path.join(tmp, "tallomir.log")
            if os.path.exists(log):
                print(s.log("tallomir")[-3000:])
        finally:
            s.close()
            shutil.rmtree(tmp, ignore_errors=True)
    sys.exit(1 if failed else 77 if skipped else 0)
