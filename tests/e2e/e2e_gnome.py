#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The real program on a real GNOME Shell, 43 (Debian 12) or 48 (Debian 13), as Debian installs
it: gnome-shell headless on Wayland (with Xwayland) under gnome-session, with gsd-power, the
AppIndicator extension, GNOME's notification service and the desktop portal; started as from a
terminal (outside any application scope), driven through the shell's own Eval and a virtual
pointer of the test's extension (tests/e2e/gnome), since xdotool cannot reach the shell's top bar
and banners.

    e2e_gnome.py PATH-TO-TALLOMIR

- The window shows; it goes to the AppIndicator icon and a click on the icon brings it back.
- The end time «Final: hh:mm:ss» is the first line of the icon's menu.
- The warning a minute before a shut-down comes as a banner while the window has the focus, and
  while it is hidden; «Detener» on the banner stops the countdown, and the warning goes; the
  message list shows its whole end time.
- With the extension turned on after the program chose XEmbed, the menu opens at the icon.
- A countdown started from a terminal holds gsd-power's idle suspend off through gnome-session:
  no Suspend reaches logind while it runs; after Detener the idle suspend comes as usual.
- No startup sequence of the program (the busy cursor that the shell shows for an activation
  token it handed over with a click) is left open 3 s after Detener on the banner, or after the
  icon's double click and Restaurar.

The shell's version chooses the few things that differ: the test extension's form (ES modules
from 45 on), gnome-session's `--builtin` (its default, and refused, from 48 on), and the shell's
internals that the test reads (looked up in either form).

A case that the shell fails, not the program (the shell ends or stops answering, or it never
takes the program's new window: seen rarely with GNOME Shell 48 on a loaded machine), prints
what the program and the session were doing and runs once more in a new session; failing again
fails the test.

Private session and system buses (isolated.sh, and the run's own inside them), python-dbusmock's
logind and upower on the system bus: no request reaches this machine. Needs root (as in CI) and
the GNOME packages (scripts/install-deps.sh test); skips otherwise. A shell that does not start is
a failure.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import dbus
import dbus.bus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (Fail, Session, Skip, check, iconic, refuse_real_buses,  # noqa: E402
                     start_buses, start_logind, start_mock, wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))
DESKTOP_ENTRY = os.path.join(HERE, "..", "..", "packaging", "io.github.tallomir.tallomir.desktop")
EXTENSION = "tallomir-test@tallomir.test"
APPINDICATOR = "ubuntu-appindicators@ubuntu.com"
NEEDED = {
    "gnome-shell": "gnome-shell",
    "/usr/libexec/gnome-session-binary": "gnome-session",
    "/usr/libexec/gsd-power": "gnome-settings-daemon",
    "gjs": "gjs",
    "Xwayland": "xwayland",
    "/usr/libexec/xdg-desktop-portal": "xdg-desktop-portal",
    "/usr/libexec/xdg-desktop-portal-gtk": "xdg-desktop-portal-gtk",
    "/usr/share/gnome-shell/extensions/" + APPINDICATOR: "gnome-shell-extension-appindicator",
    "xdotool": "xdotool",
}
SUSPEND_AFTER_S = 30  # gsd-power's idle suspend, set short for the test
SESSION_FILE = """[GNOME Session]
Name=Tallomir test
RequiredComponents=tallomir-test-shell;org.gnome.SettingsDaemon.Power;\
org.gnome.SettingsDaemon.XSettings;org.gnome.SettingsDaemon.ScreensaverProxy;
"""
SHELL_ENTRY = """[Desktop Entry]
Type=Application
Name=GNOME Shell, headless
Exec=gnome-shell --headless --wayland --virtual-monitor 1280x800
X-GNOME-Autostart-Phase=DisplayServer
X-GNOME-Provides=panel;windowmanager;
X-GNOME-Autostart-Notify=true
X-GNOME-AutoRestart=false
"""
SETTINGS = """[org/gnome/shell]
enabled-extensions=['%s', '%s']
disable-user-extensions=false
welcome-dialog-last-shown-version='999'

[org/gnome/settings-daemon/plugins/power]
sleep-inactive-ac-timeout=%d
sleep-inactive-ac-type='suspend'
""" % (APPINDICATOR, EXTENSION, SUSPEND_AFTER_S)


class ShellFault(Fail):
    """The shell failed the program, not the other way round: GNOME Shell 48 has been seen,
    rarely and on loaded machines, to leave a new X window unmanaged, and to end."""


def missing_packages():
    return sorted({package for path, package in NEEDED.items()
                   if not (os.path.exists(path) if path.startswith("/") else shutil.which(path))})


class Gnome:
    """One GNOME session of the run's own, and the program's start as from a terminal in it."""

    def __init__(self, s, version):
        self.s = s
        self.env = s.env
        self.bus = None
        self.version = version  # the shell's major version

    def start(self, program):
        s, tmp = self.s, self.s.tmp
        start_logind(s)
        start_mock(s, "upower", "org.freedesktop.UPower", "/org/freedesktop/UPower")
        folders = {name: os.path.join(tmp, name)
                   for name in ("home", "runtime", "config", "data", "cache")}
        for folder in folders.values():
            os.makedirs(folder, mode=0o700)
        self.env.update(
            HOME=folders["home"], XDG_RUNTIME_DIR=folders["runtime"],
            XDG_CONFIG_HOME=folders["config"], XDG_DATA_HOME=folders["data"],
            XDG_CACHE_HOME=folders["cache"],
            XDG_DATA_DIRS=folders["data"] + ":/usr/local/share:/usr/share",
            XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="wayland", XDG_SESSION_DESKTOP="gnome",
            GSETTINGS_BACKEND="keyfile", LANG="es_ES.UTF-8", NO_AT_BRIDGE="1")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM"):
            self.env.pop(name, None)
        data = folders["data"]
        os.makedirs(os.path.join(data, "gnome-session", "sessions"))
        os.makedirs(os.path.join(data, "applications"))
        # GNOME Shell 45 and later load an extension as an ES module, and no other form.
        shutil.copytree(os.path.join(HERE, "gnome", "from-45" if self.version >= 45
                                     else "before-45", EXTENSION),
                        os.path.join(data, "gnome-shell", "extensions", EXTENSION))
        with open(os.path.join(data, "gnome-session", "sessions", "tallomir-test.session"),
                  "w") as f:
            f.write(SESSION_FILE)
        with open(os.path.join(data, "applications", "tallomir-test-shell.desktop"), "w") as f:
            f.write(SHELL_ENTRY)
        # The program's launcher entry, as the package installs it, for the program under test:
        # the shell knows the program as an application by it (48 hands over an activation
        # token with a notification's action for such an application alone).
        with open(DESKTOP_ENTRY) as f:
            entry = re.sub(r"^Exec=tallomir\b", 'Exec="%s"' % program, f.read(), flags=re.M)
        with open(os.path.join(data, "applications", os.path.basename(DESKTOP_ENTRY)), "w") as f:
            f.write(entry)
        os.makedirs(os.path.join(folders["config"], "glib-2.0", "settings"))
        with open(os.path.join(folders["config"], "glib-2.0", "settings", "keyfile"), "w") as f:
            f.write(SETTINGS)
        # Mutter starts Xwayland only where the X sockets' folder is (a fresh /tmp has none).
        if not os.path.isdir("/tmp/.X11-unix"):
            os.makedirs("/tmp/.X11-unix", exist_ok=True)
            os.chmod("/tmp/.X11-unix", 0o1777)
        started = time.monotonic()
        # From 48 on the builtin session management is the only one, and --builtin is refused.
        builtin = ["--builtin"] if self.version < 48 else []
        self.session = s.start("gnome-session", [
            "/usr/libexec/gnome-session-binary", *builtin, "--session=tallomir-test",
            "--disable-acceleration-check", "--autostart=" + os.path.join(tmp, "no-autostart")])
        try:
            wait_for(lambda: self.session.poll() is None and self.eval("1") == 1,
                     "the shell's Eval (its unsafe mode, from the test's extension)",
                     timeout=90, step=0.5)
        except Fail:
            raise Fail("GNOME Shell did not start: " + s.log("gnome-session")[-3000:])
        print("ok: GNOME Shell answers after %.1f s" % (time.monotonic() - started), flush=True)
        if self.eval("typeof tallomirTest") != "object":
            raise Fail("the test's extension did not start: %s" % self.eval(
                "String(Main.extensionManager.lookup(%r)?.error)" % EXTENSION))
        display, xauthority = self.eval(
            "[tallomirTest.env('DISPLAY'), tallomirTest.env('XAUTHORITY')]")
        self.env.update(DISPLAY=display, XAUTHORITY=xauthority, WAYLAND_DISPLAY="wayland-0")
        # The shell loads its extensions one after another, without waiting (from 45 on).
        wait_for(lambda: self.eval("Main.extensionManager.lookup(%r)?.state" % APPINDICATOR) == 1,
                 "the AppIndicator extension to be on", timeout=30, step=0.5)
        print("ok: the AppIndicator extension is on", flush=True)
        # The shell starts in the overview, and says that it is in unsafe mode: both put away,
        # once its start-up is over.
        wait_for(lambda: self.eval("Main.layoutManager._startingUp") is False,
                 "the shell's start-up to end", timeout=30)
        self.eval("Main.messageTray.getSources().forEach(s => s.destroy())")
        self.close_overview()

    def close_overview(self):
        def closed():
            self.eval("Main.overview.hide()")
            return self.eval("Main.overview.visible || Main.overview.animationInProgress") is False
        wait_for(closed, "the overview to close", step=0.5)

    def eval(self, code):
        """The value of the JavaScript expression in the shell, or None when it fails."""
        if self.bus is None:
            self.bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        try:
            ok, text = self.bus.call_blocking(
                "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval", "s", (code,),
                timeout=20)
        except dbus.exceptions.DBusException:
            return None
        if not ok or not text:
            return None
        return json.loads(str(text))

    def click(self, x, y, button=1):
        # As a hand does it: the pointer comes first, the press and the release a moment apart.
        self.move(x, y)
        time.sleep(0.2)
        self.eval("tallomirTest.button(%d, true)" % button)
        time.sleep(0.1)
        self.eval("tallomirTest.button(%d, false)" % button)

    def double_click(self, x, y):
        self.move(x, y)
        time.sleep(0.2)
        self.eval("tallomirTest.doubleClick(%d, %d)" % (x, y))

    def move(self, x, y):
        self.eval("tallomirTest.move(%d, %d)" % (x, y))

    def screenshot(self, name):
        keep = os.environ.get("TALLOMIR_E2E_SHOTS")
        if not keep:
            return
        os.makedirs(keep, exist_ok=True)
        path = os.path.join(keep, name + ".png")
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell.Screenshot",
                        "--object-path", "/org/gnome/Shell/Screenshot", "--method",
                        "org.gnome.Shell.Screenshot.Screenshot", "false", "false", path],
                       env=self.env, capture_output=True, timeout=20)

    # The program, started as from a terminal: no application scope, the session's variables.
    def program(self, program, *options, name="tallomir"):
        return self.s.start(name, [program, *options])

    def command(self, program, *options):
        result = subprocess.run([program, *options], env=self.env, capture_output=True,
                                text=True, timeout=150)
        return result.returncode, result.stdout.strip(), result.stderr.strip()

    def window(self):
        """The program's main window on Xwayland, once shown (in about a second). When it has
        not come after 30 s, what the program and the shell are doing is printed; a window that
        the program made and the shell never took is the shell's fault (ShellFault)."""
        def shown():
            return subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--classname", "^tallomir$"],
                env=self.env, capture_output=True, text=True).stdout.split()
        try:
            return wait_for(shown, "the window", timeout=30)[0]
        except Fail:
            if self.print_why_no_window():
                raise ShellFault("the program's window was made, and the shell never took it")
            raise

    def print_why_no_window(self):
        """True when the program runs and has X windows, and the shell manages none of them."""
        running = False
        for proc in [proc for name, proc in self.s.procs if name == "tallomir"]:
            running = proc.poll() is None
            print("no window after 30 s; the program (pid %d) %s" % (
                proc.pid, "runs" if running else "ended with %s" % proc.poll()))
            for task in (os.listdir("/proc/%d/task" % proc.pid) if running else []):
                folder = "/proc/%d/task/%s/" % (proc.pid, task)
                try:
                    with open(folder + "stat") as f:
                        name, state = f.read().split("(", 1)[1].rsplit(")", 1)
                    with open(folder + "wchan") as f:
                        wchan = f.read()
                    print("  thread %s (%s) %s, in %s" % (task, name, state.split()[0],
                                                         wchan or "-"))
                except (OSError, IndexError, ValueError):
                    pass
        made = subprocess.run(["xdotool", "search", "--classname", "^tallomir$"],
                              env=self.env, capture_output=True, text=True).stdout.split()
        taken = self.eval("global.get_window_actors().filter(a => "
                          "a.meta_window.get_wm_class_instance() == 'tallomir').map(a => "
                          "[a.visible, a.meta_window.minimized])")
        print("its X windows:", made, "; the shell's windows of it:", taken, "; overview:",
              self.eval("Main.overview.visible"), "; session mode:",
              self.eval("Main.sessionMode.currentMode"), flush=True)
        print(self.s.log("tallomir")[-2000:], flush=True)
        return running and bool(made) and taken == []

    def focused(self):
        return self.eval("global.display.focus_window ? "
                         "global.display.focus_window.get_wm_class_instance() : ''")

    def window_shown(self):
        return bool(self.eval("global.get_window_actors().some(a => "
                              "a.meta_window.get_wm_class_instance() == 'tallomir' && "
                              "a.visible && !a.meta_window.minimized)"))

    def indicator(self):
        """The program's AppIndicator icon in the top bar: [x, y] of its centre, or None."""
        return self.eval(
            "(() => { const i = Object.values(Main.panel.statusArea).find(a => "
            "a._indicator && a._indicator.id && /tallomir/i.test(a._indicator.title + ' ' + "
            "a._indicator.id)); if (!i || !i.visible || !i.mapped) return null; "
            "const [x, y] = i.get_transformed_position(); if (!(x >= 0 && i.width > 0)) "
            "return null; return [x + i.width / 2, y + i.height / 2]; })()")

    def menu_lines(self):
        """The icon's open menu: [label, sensitive] of each item."""
        return self.eval(
            "(() => { const i = Object.values(Main.panel.statusArea).find(a => "
            "a._indicator && /tallomir/i.test(a._indicator.title + ' ' + a._indicator.id)); "
            "if (!i || !i.menu.isOpen) return null; "
            "return i.menu._getMenuItems().filter(m => m.visible).map(m => "
            "[m.label ? m.label.text : '-', m.sensitive]); })()")

    def menu_item(self, label):
        """The centre of the open menu's item with this label."""
        return self.eval(
            "(() => { const i = Object.values(Main.panel.statusArea).find(a => "
            "a._indicator && /tallomir/i.test(a._indicator.title + ' ' + a._indicator.id)); "
            "if (!i || !i.menu.isOpen) return null; const m = i.menu._getMenuItems().find("
            "m => m.label && m.label.text == %r); if (!m) return null; "
            "const [x, y] = m.get_transformed_position(); if (!(x >= 0 && m.width > 0)) "
            "return null; return [x + m.width / 2, y + m.height / 2]; })()" % label)

    def banner(self):
        """The banner on the screen: its title, body and buttons, or None."""
        return self.eval(
            "(() => { const b = Main.messageTray._banner; if (!b || !b.mapped) return null; "
            "const n = b.notification; "
            "return {title: n.title, body: n.bannerBodyText ?? n.body, "
            "buttons: b._buttonBox ? b._buttonBox.get_children().map(c => c.label) : []}; })()")

    def list_entry(self):
        """The warning in the open message list: its title, its body, and whether the body's
        line shows its first sentence whole (the time of the end)."""
        # On 43 a section holds the messages; on 48 groups do, one per application.
        return self.eval(
            "(() => { const list = Main.panel.statusArea.dateMenu._messageList; "
            "const all = list._notificationSection ? list._notificationSection._messages : "
            "list._messageView.messages.flatMap(g => g._notificationToMessage ? "
            "[...g._notificationToMessage.values()] : [g]); "
            "const title = m => m.titleLabel ?? m._titleLabel; "
            "const m = all.find(m => title(m) && /ordenador/.test(title(m).text)); "
            "if (!m || !m.mapped) return null; "
            "const t = (m.bodyLabel ?? m._bodyLabel).clutter_text; "
            "const l = t.get_layout().copy(); "
            "l.set_text(t.text.split('. ')[0] + '. \u2026', -1); l.set_width(-1); "
            "const [w] = l.get_pixel_size(); return [title(m).text, t.text, w <= t.width]; "
            "})()")

    def banner_button(self, label):
        return self.eval(
            "(() => { const b = Main.messageTray._banner; if (!b || !b._buttonBox) return null; "
            "const c = b._buttonBox.get_children().find(c => c.label == %r); if (!c) return null; "
            "const [x, y] = c.get_transformed_position(); if (!(x >= 0 && c.width > 0)) "
            "return null; return [x + c.width / 2, y + c.height / 2]; })()" % label)

    def program_sequences(self, seen=False):
        """The ids of the program's startup sequences in the shell: those open now, or every one
        opened since the shell started."""
        ids = self.eval("tallomirTest.startupSequences%s()" % ("Seen" if seen else "")) or []
        return [i for i in ids if re.search(r"tallomir", i, re.IGNORECASE)]

    def notifications(self):
        """The titles of the program's notifications in the message list."""
        return self.eval(
            "Main.messageTray.getSources().filter(s => /tallomir/i.test(s.title)).flatMap("
            "s => s.notifications.map(n => n.title))") or []


def descendants(pids):
    """Every process below these: what gnome-session, the shell and the buses started."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(ppid, []).append(int(entry))
    found, todo = [], list(pids)
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def end_all(s):
    """Ends the run's processes and all they started, each by its pid."""
    below = descendants([proc.pid for _, proc in s.procs])
    s.close()
    for signal in (15, 9):
        for pid in below:
            try:
                os.kill(pid, signal)
            except ProcessLookupError:
                pass
        end = time.monotonic() + 5
        while time.monotonic() < end and any(os.path.exists("/proc/%d" % p) for p in below):
            time.sleep(0.1)


def start_countdown(g, program, time_text):
    """`tallomir --tiempo T --apagar --empezar`, as typed in a terminal; the window, focused."""
    app = g.program(program, "--tiempo", time_text, "--apagar", "--empezar")
    wid = g.window()
    g.close_overview()
    wait_for(lambda: g.command(program, "--estado")[0] == 0, "the countdown to run")
    return app, wid


def stopped(g, program):
    return g.command(program, "--estado")[0] == 3


def open_icons_menu(g, icon):
    """Right-clicks the AppIndicator icon until its menu is open; returns the menu's lines. A
    click that comes while the extension still reads the icon's menu over D-Bus (a loaded
    machine) opens nothing."""
    for attempt in range(3):
        g.click(*icon, button=3)
        try:
            # As it stands once the extension has built it all from the program's menu.
            return wait_for(lambda: settled(g.menu_lines), "the icon's menu", timeout=8)
        except Fail:
            if attempt == 2:
                raise
    return None


def no_startup_sequence_left(g, seen_before, after):
    """None of the program's startup sequences (the shell's busy cursor) is open 3 s after the
    click, whether the shell opened one for it or not."""
    time.sleep(3)
    opened = sorted(set(g.program_sequences(seen=True)) - set(seen_before))
    print("startup sequences opened by the shell for it:", opened or "none", flush=True)
    check(not g.program_sequences(), "no startup sequence of the program is left open 3 s after "
          + after)


def window_and_tray(g, program):
    app = g.program(program)
    g.window()
    g.close_overview()
    wait_for(g.window_shown, "the window on the screen")
    wait_for(lambda: g.focused() == "tallomir", "the window to take the focus", timeout=30)
    g.screenshot("e2e-gnome-window")
    g.eval("global.display.focus_window.minimize()")
    icon = wait_for(g.indicator, "the program's icon in the top bar", timeout=20)
    wait_for(lambda: not g.window_shown(), "the window to hide")
    g.screenshot("e2e-gnome-tray")
    print("ok: hidden, with its AppIndicator icon at", icon, flush=True)
    # The extension opens the menu on a click and activates the item on a double click.
    seen = g.program_sequences(seen=True)
    g.double_click(*icon)
    wait_for(g.window_shown, "a double click on the icon to bring the window back")
    wait_for(lambda: g.indicator() is None, "the icon to go")
    print("ok: a double click on the icon brought the window back", flush=True)
    no_startup_sequence_left(g, seen, "the double click")
    # And again, through the icon's menu.
    g.eval("global.display.focus_window.minimize()")
    icon = wait_for(g.indicator, "the icon again", timeout=20)
    open_icons_menu(g, icon)
    item = wait_for(lambda: g.menu_item("Restaurar"), "Restaurar in the menu")
    seen = g.program_sequences(seen=True)
    g.click(*item)
    wait_for(g.window_shown, "Restaurar to bring the window back")
    print("ok: Restaurar in the icon's menu brought the window back", flush=True)
    no_startup_sequence_left(g, seen, "Restaurar")
    return app


def end_time_in_the_icons_menu(g, program):
    app, _ = start_countdown(g, program, "0:05:00")
    end = g.command(program, "--estado")[1]
    ends_at = re.search(r"termina a las (\d\d:\d\d:\d\d)", end).group(1)
    g.eval("global.display.focus_window.minimize()")
    icon = wait_for(g.indicator, "the program's icon in the top bar", timeout=20)
    lines = open_icons_menu(g, icon)
    g.screenshot("e2e-gnome-menu")
    print("menu:", lines, flush=True)
    check(lines[0] == ["Final: " + ends_at, False],
          "the menu's first line is «Final: %s», not clickable" % ends_at)
    check([label for label, _ in lines[1:]] == ["", "Restaurar", "", "Salir"],
          "then a separator, Restaurar, a separator and Salir")
    g.eval("Main.panel.statusArea && Object.values(Main.panel.statusArea).forEach("
           "a => a.menu && a.menu.isOpen && a.menu.close())")
    g.command(program, "--detener")
    return app


def settled(probe):
    """What probe gives, once two reads a moment apart agree; None while it still changes."""
    first = probe()
    time.sleep(0.3)
    return first if first and probe() == first else None


def warning_banner(g, program, hidden):
    app, _ = start_countdown(g, program, "0:01:05")
    if hidden:
        g.eval("global.display.focus_window.minimize()")
        wait_for(g.indicator, "the program's icon in the top bar", timeout=20)
    else:
        wait_for(lambda: g.focused() == "tallomir", "the window to keep the focus",
                 timeout=30)
    banner = wait_for(g.banner, "the warning's banner", timeout=20)
    g.screenshot("e2e-gnome-banner-" + ("hidden" if hidden else "focused"))
    print("banner:", banner, flush=True)
    check(not hidden and g.focused() == "tallomir" or hidden,
          "the banner shows %s" % ("with the window hidden" if hidden else
                                   "while the window has the focus"))
    check(re.fullmatch(r"El ordenador se apagar\u00e1 a las \d\d:\d\d:\d\d", banner["title"]),
          "it says when the machine goes off")
    check("Detener" in banner["buttons"], "it offers Detener")
    if hidden:
        # The message list, laid out as the user opens it (the banner makes way for it).
        g.eval("Main.panel.statusArea.dateMenu.menu.open()")
        time.sleep(1)
        entry = wait_for(g.list_entry, "the warning in the message list")
        g.screenshot("e2e-gnome-message-list")
        g.eval("Main.panel.statusArea.dateMenu.menu.close()")
        print("in the message list:", entry, flush=True)
        check(entry[1].startswith(banner["title"]) and entry[2],
              "the message list shows the whole end time (its body line begins with it)")
        check(g.command(program, "--detener")[0] == 0, "Detener from the terminal")
    else:
        # The banner slides in: its button is clicked once it stands still, and again where it
        # stands if a click went by while it still moved.
        seen = g.program_sequences(seen=True)
        for attempt in range(3):
            button = wait_for(lambda: settled(lambda: g.banner_button("Detener")),
                              "the banner's Detener to stand still")
            g.click(*button)
            try:
                wait_for(lambda: stopped(g, program), "Detener on the banner to stop the countdown",
                         timeout=5 if attempt < 2 else 10)
                break
            except Fail:
                if attempt == 2 or not g.banner():
                    raise
        no_startup_sequence_left(g, seen, "Detener on the banner")
    wait_for(lambda: not g.banner() and not g.notifications(), "the warning to go")
    print("ok: stopped; the warning went", flush=True)
    return app


def warning_while_focused(g, program):
    return warning_banner(g, program, hidden=False)


def warning_while_hidden(g, program):
    return warning_banner(g, program, hidden=True)


def xembed_menu_at_the_icon(g, program):
    """The extension turned on after the program chose its kind of tray: the icon is XEmbed, in
    the top bar by the extension's own tray, which relays the click to it: the pointer, as the
    X server last saw it, is elsewhere; the menu opens at the icon all the same."""
    window = ("global.get_window_actors().find(a => "
              "a.meta_window.get_wm_class_instance() == 'tallomir').meta_window")
    g.eval("Main.extensionManager.disableExtension(%r)" % APPINDICATOR)
    g.move(620, 500)  # input: the session's idle time counts from here
    try:
        app = g.program(program)
        wid = g.window()
        g.close_overview()
        wait_for(lambda: g.focused() == "tallomir", "the window to take the focus", timeout=30)
        g.eval("global.display.focus_window.minimize()")
        wait_for(lambda: g.eval(window + ".minimized"), "the ordinary minimise without a tray")
        # The minimise done, as the shell shows it and as the program sees it, before a tray
        # comes (GNOME Shell 48 loads the extension quicker than its minimise ends).
        wait_for(lambda: g.eval("global.get_window_actors().every(a => "
                                "a.meta_window.get_wm_class_instance() != 'tallomir' || "
                                "!a.visible)"), "the window's picture to go")
        wait_for(lambda: iconic(g.s, wid), "the program to see its window minimised")
        g.eval("Main.extensionManager.enableExtension(%r)" % APPINDICATOR)
        time.sleep(1)

        def back():
            # The pointer moves, as a user's would: the session idles after SUSPEND_AFTER_S
            # without input, and then the shell blanks the screen and suspends.
            g.move(600 + int(time.monotonic() * 10) % 40, 500)
            # Asked again while the shell is still taking the extension in.
            if not g.window_shown():
                g.eval(window + ".activate(global.get_current_time())")
                time.sleep(0.5)
            return g.window_shown()

        def legacy_icon():
            return g.eval(
                "(() => { const k = Object.keys(Main.panel.statusArea).find(k => "
                "k.startsWith('appindicator-legacy:tallomir')); if (!k) return null; "
                "const i = Main.panel.statusArea[k]; const [x, y] = i.get_transformed_position(); "
                "if (!(x >= 0 && i.width > 0)) return null; "
                "return [x + i.width / 2, y + i.height / 2]; })()")

        # Back from the ordinary minimise, then to the tray that is there now; a window that
        # went to the new tray by itself is there already.
        try:
            wait_for(lambda: back() or legacy_icon(), "the window back, or in the new tray",
                     timeout=40)
        except Fail:
            # What the shell shows then, for the one who reads the failure.
            print("windows:", g.eval(
                "global.get_window_actors().map(a => [a.meta_window.get_wm_class_instance(), "
                "a.visible, a.meta_window.minimized, a.meta_window.showing_on_its_workspace()])"),
                "status area:", g.eval("Object.keys(Main.panel.statusArea)"),
                "extension state:", g.eval(
                    "Main.extensionManager.lookup(%r).state" % APPINDICATOR),
                "program running:", app.poll() is None, flush=True)
            print(g.s.log("tallomir")[-3000:], flush=True)
            raise
        if g.window_shown():
            g.eval("global.display.focus_window.minimize()")
        icon = wait_for(legacy_icon, "the XEmbed icon in the top bar", timeout=20)
        g.move(640, 600)  # over no X window: the X server keeps the pointer where it was
        time.sleep(0.3)
        g.click(*icon, button=3)

        def menu():
            for other in subprocess.run(
                    ["xdotool", "search", "--onlyvisible", "--classname", "^tallomir$"],
                    env=g.env, capture_output=True, text=True).stdout.split():
                info = subprocess.run(["xwininfo", "-id", other], env=g.env,
                                      capture_output=True, text=True).stdout
                place = re.search(r"Absolute upper-left X:\s+(-?\d+).*?Absolute upper-left "
                                  r"Y:\s+(-?\d+).*?Width:\s+(\d+).*?Height:\s+(\d+)", info,
                                  re.DOTALL)
                # The docked icon is a window of 22 by 16; the menu is bigger.
                if other != wid and place and int(place.group(4)) > 30:
                    return tuple(map(int, place.groups()))
            return None
        x, y, width, height = wait_for(menu, "the program's menu")
        g.screenshot("e2e-gnome-xembed-menu")
        print("menu at %d,%d (%dx%d), icon at %d,%d" % (x, y, width, height, *icon), flush=True)
        check(x - 40 <= icon[0] <= x + width + 40 and y - 40 <= icon[1] <= y + height + 40,
              "the menu opens at the icon")
        subprocess.run(["xdotool", "key", "Escape"], env=g.env, capture_output=True)
        return app
    finally:
        g.eval("Main.extensionManager.enableExtension(%r)" % APPINDICATOR)


def suspend_calls(g):
    with open(g.logind_log) as f:
        return re.findall(r"^[\d.]+ (Suspend|Hibernate|HybridSleep|SuspendThenHibernate)\b",
                          f.read(), re.MULTILINE)


def session_inhibitors(g):
    out = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.gnome.SessionManager", "--object-path",
         "/org/gnome/SessionManager", "--method", "org.gnome.SessionManager.IsInhibited", "4"],
        env=g.env, capture_output=True, text=True).stdout
    return "true" in out


def idle_suspend_held_off(g, program):
    """Last: it waits for gsd-power's idle delay, twice."""
    # gsd-power's record is the session's: suspends of an earlier idle moment do not count.
    before = len(suspend_calls(g))
    app = g.program(program, "--tiempo", "0:10:00", "--colgar", "--empezar")
    g.window()
    g.close_overview()
    wait_for(lambda: g.command(program, "--estado")[0] == 0, "the countdown to run")
    wait_for(lambda: session_inhibitors(g), "gnome-session to hold the suspend")
    print("ok: gnome-session holds the suspend for the program started from a terminal",
          flush=True)
    g.move(5, 400)  # the idle time counts from here
    time.sleep(SUSPEND_AFTER_S + 15)
    check(len(suspend_calls(g)) == before,
          "no Suspend reached logind %d s after the idle delay passed" % 15)
    check(g.command(program, "--estado")[0] == 0, "the countdown still runs")
    check(g.command(program, "--detener")[0] == 0, "Detener from the terminal")
    wait_for(lambda: not session_inhibitors(g), "the hold to go")
    g.move(10, 400)
    wait_for(lambda: len(suspend_calls(g)) > before, "gsd-power's idle suspend after Detener",
             timeout=SUSPEND_AFTER_S + 40, step=1)
    print("ok: after Detener the idle suspend came:", suspend_calls(g)[before:], flush=True)
    return app


CASES = (window_and_tray, end_time_in_the_icons_menu, warning_while_focused,
         warning_while_hidden, xembed_menu_at_the_icon, idle_suspend_held_off)


class World:
    """The run's buses, mock services and GNOME session, in a temporary folder of their own."""

    def __init__(self, version, program):
        self.tmp = tempfile.mkdtemp(prefix="tallomir-gnome-")
        self.s = Session(self.tmp)
        try:
            start_buses(self.s)
            self.g = Gnome(self.s, version)
            self.g.logind_log = os.path.join(self.tmp, "logind-calls.log")
            self.g.start(program)
        except BaseException:
            self.close()
            raise

    def shell_answers(self):
        return self.g.session.poll() is None and self.g.eval("1") == 1

    def close(self):
        end_all(self.s)
        documents = os.path.join(self.tmp, "runtime", "doc")
        if os.path.isdir(documents) and shutil.which("fusermount"):
            subprocess.run(["fusermount", "-u", "-z", documents], capture_output=True)
        shutil.rmtree(self.tmp, ignore_errors=True)


def run_case(world, case, program):
    """"ok", "failed", or "shell fault" when the case failed because of the shell: it no longer
    answers, or it never took the program's window.
    The processes that the case started are ended by their pids."""
    s = world.s
    app = None
    before = len(s.procs)
    try:
        app = case(world.g, program)
        return "ok"
    except ShellFault as e:
        print("FAIL: e2e_gnome:", case.__name__ + ":", e, flush=True)
        print("what the session wrote last:", s.log("gnome-session")[-4000:], flush=True)
        return "shell fault"
    except Fail as e:
        print("FAIL: e2e_gnome:", case.__name__ + ":", e, flush=True)
        print(s.log("tallomir")[-3000:])
        if world.shell_answers():
            return "failed"
        print("GNOME Shell does not answer (gnome-session %s); what the session wrote last:"
              % ("runs" if world.g.session.poll() is None
                 else "ended with %s" % world.g.session.poll()))
        print(s.log("gnome-session")[-4000:], flush=True)
        return "shell fault"
    finally:
        for _, proc in s.procs[before:]:
            s.stop(proc)
        del s.procs[before:]
        del app


def main():
    refuse_real_buses("e2e_gnome")
    if os.geteuid() != 0:
        print("SKIP: e2e_gnome: needs root, as its GNOME session's Xwayland and portal expect",
              flush=True)
        sys.exit(77)
    missing = missing_packages()
    if missing:
        print("SKIP: e2e_gnome: missing %s (scripts/install-deps.sh test installs them)"
              % ", ".join(missing), flush=True)
        sys.exit(77)
    said = subprocess.run(["gnome-shell", "--version"], capture_output=True,
                          text=True).stdout.strip()
    version = re.fullmatch(r"GNOME Shell (\d+)(\.\S+)?", said)
    if not version:
        print("FAIL: e2e_gnome: gnome-shell --version says %r" % said, flush=True)
        sys.exit(1)
    print("on", said, flush=True)
    program = os.path.abspath(sys.argv[1])
    world = None
    failed = False
    try:
        world = World(int(version.group(1)), program)
        for case in CASES:
            print("==", case.__name__, flush=True)
            result = run_case(world, case, program)
            if result == "shell fault":
                # What the session wrote is printed above; the case runs once more in a session
                # started afresh, and a second failure fails the test.
                print("note: e2e_gnome: GNOME Shell failed during %s; the case runs again in a "
                      "new GNOME session" % case.__name__, flush=True)
                world.close()
                world = World(int(version.group(1)), program)
                result = run_case(world, case, program)
            failed = failed or result != "ok"
    except (Fail, Skip) as e:
        failed = True
        print("FAIL: e2e_gnome:", e, flush=True)
    finally:
        if world:
            world.close()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
