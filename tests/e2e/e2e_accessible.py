#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The real window as a screen reader reads it through AT-SPI, and the WAV dialog in Spanish
under a language that is not Spanish.

    e2e_accessible.py PATH-TO-TALLOMIR

Runs only on private D-Bus buses (tests/support/isolated.sh): a session bus of its own carries
the accessibility bus launcher, which the run enables through org.a11y.Status.IsEnabled. Every
process it starts, and those they start, are ended by their pids. Set TALLOMIR_E2E_SHOTS to a
folder to keep the screenshot of the dialog.
"""
import os
import shutil
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (Fail, Session, check, refuse_real_buses, shot,  # noqa: E402
                     start_buses, start_desktop, wait_for)

TITLE = "Escoja el archivo WAV a reproducir"
# The nine controls that take the focus, and the folder button, with the names a screen reader
# speaks (blanks around them aside): the check boxes and the Start button by their captions,
# the fields by their labels.
NAMED = {
    ("text", "Tiempo:"),
    ("push button", "Empezar"),
    ("check box", "Reiniciar el ordenador"),
    ("check box", "Apagar el ordenador"),
    ("check box", "Reproducir un WAV"),
    ("check box", "Colgar la conexión a Internet"),
    ("check box", "También actuar por inactividad:"),
    ("text", "Recibir mínimo de Bytes"),
    ("text", "En minutos."),
    ("push button", "Escoger el archivo WAV"),
}
# Each field and the label it lies beside (the minimum fields cover a gap of blanks in theirs).
LABEL_OF = {"Tiempo:": "Tiempo:", "Recibir mínimo de Bytes": "Recibir mínimo de" + " " * 20 + "Bytes",
            "En minutos.": "En" + " " * 15 + "minutos."}


def descendants(pid):
    """The pids of every process below pid, children first found first."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            ppid = int(stat.rsplit(")", 1)[1].split()[1])
            parents.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in parents.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def dbus(s, *args):
    return s.run("dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                 "/org/a11y/bus", *args)


def start_a11y_bus(s):
    """The accessibility bus on the run's session bus, switched on as a desktop's settings
    switch it on for a screen reader; returns its address. The program finds it through the
    session bus, as on a desktop."""
    launcher = s.start("a11y-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    address = wait_for(lambda: launcher.poll() is None and dbus(s, "org.a11y.Bus.GetAddress")
                       .split('"')[1:2], "the accessibility bus", step=0.2)[0]
    dbus(s, "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
         "string:IsEnabled", "variant:boolean:true")
    check("true" in dbus(s, "org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status",
                         "string:IsEnabled"), "the accessibility bus is enabled")
    return address


# Roles by their values, under the names used here: at-spi2-core's own names change between
# releases (a push button is "push button" in 2.46 and "button" in 2.56).
ROLES = {"ROLE_TEXT": "text", "ROLE_PUSH_BUTTON": "push button", "ROLE_CHECK_BOX": "check box",
         "ROLE_IMAGE": "image", "ROLE_FILLER": "filler", "ROLE_LABEL": "label",
         "ROLE_COMBO_BOX": "combo box", "ROLE_DIALOG": "dialog"}


def role_of(acc):
    import pyatspi  # already imported by run(), on the run's buses
    value = acc.getRole()
    for constant, name in ROLES.items():
        if value == getattr(pyatspi, constant):
            return name
    return "other (%s)" % acc.getRoleName()


def walk(acc):
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield child
            yield from walk(child)


def find_top(pyatspi, name, role):
    def probe():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            # The program goes by its title once its window is up.
            if app is None or app.name not in ("tallomir", "Tallomir 2.0"):
                continue
            for top in app:
                if top is not None and top.name == name and role in (None, role_of(top)):
                    return top
        return None
    return wait_for(probe, "%s %r through AT-SPI" % (role or "window", name), timeout=20,
                    step=0.3)


def labelled_by(pyatspi, acc):
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return []


def run(s, program):
    start_desktop(s, tray=False)
    a11y_bus = start_a11y_bus(s)
    env = dict(s.env)
    for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
        env.pop(name, None)
    env.update(QT_QPA_PLATFORM="xcb", LANG="C.UTF-8", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    s.start("tallomir", [program], env=env)

    # The reader talks to the run's own buses.
    os.environ.update(DBUS_SESSION_BUS_ADDRESS=s.env["DBUS_SESSION_BUS_ADDRESS"],
                      AT_SPI_BUS_ADDRESS=a11y_bus, DISPLAY=s.env["DISPLAY"])
    import pyatspi

    window = find_top(pyatspi, "Tallomir 2.0", None)
    seen = {}
    for acc in walk(window):
        role = role_of(acc)
        if role in ("text", "push button", "check box"):
            check(acc.name.strip() != "", "the %s at %s has a name (%r)" % (
                role, acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS), acc.name))
            seen[(role, acc.name.strip())] = acc
    check(set(seen) == NAMED, "the nine focusable controls and the folder button, each named: "
          + ", ".join(sorted("%s %r" % k for k in seen)))
    for name, label in LABEL_OF.items():
        check(labelled_by(pyatspi, seen[("text", name)]) == [label],
              "the field %r is labelled by %r" % (name, label))
    pictures = [acc for acc in walk(window) if role_of(acc) in ("image", "filler")]
    check(len(pictures) == 6 and all(role_of(acc) == "filler" and not acc.name
                                     for acc in pictures),
          "the two bullets and four bevels are unnamed blank space, not pictures")

    # The folder button, found by its name, opens the dialog in Spanish. It is clicked with the
    # mouse: its action through AT-SPI would answer only once the modal dialog has closed.
    box = seen[("push button", "Escoger el archivo WAV")].queryComponent().getExtents(
        pyatspi.DESKTOP_COORDS)
    s.run("xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
          "click", "1")
    dialog = find_top(pyatspi, TITLE, "dialog")
    texts = {(role_of(acc), acc.name) for acc in walk(dialog)}
    for role, name in (("label", "Ver en:"), ("label", "Nombre de fichero:"),
                       ("label", "Ficheros de tipo:"), ("push button", "Abrir"),
                       ("push button", "Cancelar")):
        check((role, name) in texts, "the dialog shows the %s %r" % (role, name))
    for english in ("Look in:", "File name:", "Files of type:", "Open", "Cancel", "Back",
                    "Forward", "Parent Directory", "Create New Folder", "List View",
                    "Detail View", "Name", "Size", "Type", "Date Modified", "Folder"):
        check(all(name != english for _, name in texts), "no %r in the dialog" % english)
    filters = [acc for acc in walk(dialog) if role_of(acc) == "combo box"]
    check(any(acc.name == "Archivos de sonido (*.wav)" or "Archivos de sonido (*.wav)" in
              [c.name for c in walk(acc)] for acc in filters),
          "the filter 'Archivos de sonido (*.wav)' is offered")
    shot(s, "wav-dialog-C.UTF-8")
    cancel = [acc for acc in walk(dialog)
              if role_of(acc) == "push button" and acc.name == "Cancelar"][0]
    cancel.queryAction().doAction(0)
    # The dialog is kept for the next opening: it closes by hiding.
    wait_for(lambda: not dialog.getState().contains(pyatspi.STATE_SHOWING), "the dialog to close")
    print("ok: Cancelar closes the dialog", flush=True)


def main():
    refuse_real_buses("e2e_accessible")
    program = os.path.abspath(sys.argv[1])
    tmp = tempfile.mkdtemp(prefix="tallomir-e2e-")
    s = Session(tmp)
    below = []
    failed = False
    try:
        start_buses(s)
        run(s, program)
    except Fail as e:
        failed = True
        print("FAIL: e2e_accessible:", e, flush=True)
        if os.path.exists(os.path.join(tmp, "tallomir.log")):
            print(s.log("tallomir")[-3000:])
    finally:
        # What the launcher and the buses started (the accessibility bus and its registry)
        # goes with them.
        for _, proc in s.procs:
            below += descendants(proc.pid)
        s.close()
        for pid in below:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        shutil.rmtree(tmp, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
