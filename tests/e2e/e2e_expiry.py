#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The real program under Xvfb, driven as a user would, until a countdown fires its actions: the
four action boxes ticked with the mouse, a WAV chosen in the file dialog, «3» typed and started
with Enter. At zero it must hang up the dial-up link (not the Ethernet one), play the WAV, ask
logind to power off and then to restart, and go on running; nothing of the file dialog may stay
on screen after it closes. A window closed during a countdown fires nothing.

    e2e_expiry.py PATH-TO-TALLOMIR

Runs only on private D-Bus buses (tests/support/isolated.sh), and within them on buses of each
run's own: python-dbusmock's NetworkManager and logind answer there, and a PulseAudio server of
the test's own with a null sink takes the sound where one can be started. Set TALLOMIR_E2E_SHOTS
to a folder to keep the screenshots.
"""
import os
import re
import shutil
import subprocess
import sys
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (Fail, check, click, refuse_real_buses, run_cases, shot,  # noqa: E402
                     start_desktop, start_glyph_shown, start_logind, start_mock, start_program,
                     stop_glyph_shown, system_bus, wait_for, window_info)

NM = "org.freedesktop.NetworkManager"
NM_PATH = "/org/freedesktop/NetworkManager"
MOCK = "org.freedesktop.DBus.Mock"
DIALOG_TITLE = "^Escoja el archivo WAV a reproducir$"

# Places in the window's client pixels: the middle of each check box's indicator, of the folder
# button and of the time field.
CHK_COLGAR_INET = (24, 68)
CHK_RESET = (24, 93)
CHK_APAGAR = (24, 118)
CHK_REPRODUCIR_WAV = (24, 143)
BTN_ESCOGER_WAV = (145, 141)
EDT_TIEMPO = (81, 22)


def gdbus(s, dest, path, method, *args):
    """A call on the private system bus; the arguments in GVariant text form."""
    return s.run("gdbus", "call", "--address", system_bus(s), "--dest", dest, "--object-path",
                 path, "--method", method, *args)


def object_paths(reply):
    return re.findall(r"'(/[^']*)'", reply)


def add_connections(s):
    """An active Ethernet connection listed first and an active mobile-broadband (gsm) one
    second, each on a device of its own; returns their active-connection paths."""
    ethernet = object_paths(gdbus(s, NM, NM_PATH, MOCK + ".AddEthernetDevice",
                                  "eth0", "eth0", "int32 100"))[0]
    modem = NM_PATH + "/Devices/ttyUSB0"
    gdbus(s, NM, NM_PATH, MOCK + ".AddObject", modem, NM + ".Device",
          "{'DeviceType': <uint32 8>, 'State': <uint32 100>, 'StateReason': <(uint32 100, "
          "uint32 0)>, 'Interface': <'ttyUSB0'>, 'IpInterface': <'ppp0'>, 'ActiveConnection': "
          "<objectpath '/'>, 'Managed': <true>, 'Driver': <'option'>}", "@a(ssss) []")
    # The template's deactivation looks for the connection on the manager's devices.
    gdbus(s, NM, NM_PATH, MOCK + ".SetProperty", NM_PATH, NM, "Devices",
          "<[objectpath '%s', '%s']>" % (ethernet, modem))
    active = []
    for device, name, kind, more in ((ethernet, "Cable", "802-3-ethernet", ""),
                                     (modem, "Movil", "gsm", ", 'gsm': {'apn': <'internet'>}")):
        settings = object_paths(gdbus(
            s, NM, NM_PATH + "/Settings", NM + ".Settings.AddConnection",
            "{'connection': {'id': <'%s'>, 'type': <'%s'>}%s}" % (name, kind, more)))[0]
        active += object_paths(gdbus(s, NM, NM_PATH, MOCK + ".AddActiveConnection",
                                     "['%s']" % device, "'%s'" % settings, "'/'",
                                     "'%d'" % len(active), "uint32 2"))
    check(active_connections(s) == active, "NetworkManager lists Ethernet first, gsm second")
    return active


def active_connections(s):
    return object_paths(gdbus(s, NM, NM_PATH, "org.freedesktop.DBus.Properties.Get", NM,
                              "ActiveConnections"))


def logged_calls(path, method):
    """The arguments of each call of the method in a dbusmock log, in order."""
    with open(path) as f:
        return [m.group(1) for m in re.finditer(r"^[\d.]+ %s(?: (.*))?$" % method, f.read(),
                                                re.MULTILINE)]


def watch_bus(s):
    """Records the hang-up and power calls in the order the private system bus carries them."""
    s.start("monitor", ["stdbuf", "-oL", "dbus-monitor", "--address", system_bus(s),
                        "type='method_call',member='DeactivateConnection'",
                        "type='method_call',interface='org.freedesktop.login1.Manager'"])
    wait_for(lambda: "NameLost" in s.log("monitor"), "dbus-monitor")
    return lambda: re.findall(r"^method call .* member=(\w+)$", s.log("monitor"), re.MULTILINE)


def start_sound_server(s):
    """A PulseAudio server of the run's own with a null sink, and pactl watching it. Returns a
    count of the streams played on it so far, or None where no server can be started."""
    tools = [shutil.which(name) for name in ("pulseaudio", "pactl", "stdbuf")]
    if not all(tools):
        return None
    server, pactl, stdbuf = tools
    runtime = os.path.join(s.tmp, "pulse")
    os.mkdir(runtime, 0o700)
    env = dict(s.env, PULSE_RUNTIME_PATH=runtime, PULSE_SERVER="unix:" + runtime + "/native")
    proc = s.start("pulseaudio", [server, "-n", "--daemonize=no", "--exit-idle-time=-1",
                                  "--use-pid-file=no", "--log-level=error",
                                  "-L", "module-null-sink sink_name=nullsink",
                                  "-L", "module-native-protocol-unix"], env=env)
    try:
        wait_for(lambda: proc.poll() is not None or os.path.exists(runtime + "/native"),
                 "PulseAudio")
    except Fail:
        pass
    if proc.poll() is not None or not os.path.exists(runtime + "/native"):
        print("note: no PulseAudio server could be started: the sound is not checked", flush=True)
        return None
    s.env = env  # the program and pactl use this server alone
    s.start("pactl", [stdbuf, "-oL", pactl, "subscribe"])

    volumes = iter(["90%", "100%"] * 20)

    def subscribed():
        # A change of volume is an event that shows pactl is listening.
        s.run("pactl", "set-sink-volume", "nullsink", next(volumes), ok=False)
        return "Event 'change' on sink" in s.log("pactl")
    wait_for(subscribed, "pactl subscribe", step=0.3)
    return lambda: s.log("pactl").count("Event 'new' on sink-input")


def write_silence(path, seconds=0.5):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b"\0\0" * int(22050 * seconds))


def stray_windows(s, wid):
    """The program's visible windows other than the main one."""
    found = s.run("xdotool", "search", "--onlyvisible", "--classname", "^tallomir$", ok=False)
    return [w for w in found.split() if w != wid]


def dialog_shown(s):
    return s.run("xdotool", "search", "--onlyvisible", "--name", DIALOG_TITLE, ok=False).split()


def type_countdown(s, wid, text):
    """Clicks into the time field, selects its whole text and types over it. Ctrl+A types a
    control character, which the field discards: the text is selected with Home, Shift+End."""
    click(s, wid, *EDT_TIEMPO)
    s.run("xdotool", "key", "Home", "shift+End")
    s.run("xdotool", "type", "--delay", "60", text)


def close_window(s, app, wid):
    s.run("xdotool", "windowactivate", "--sync", wid)
    s.run("xdotool", "key", "alt+F4")
    try:
        return app.wait(10)
    except subprocess.TimeoutExpired:
        raise Fail("the program did not end on Alt+F4")


def expiry_runs_ticked_actions(s, program):
    start_desktop(s, tray=False)
    nm_log = start_mock(s, "networkmanager", NM, NM_PATH)
    logind_log = start_logind(s)
    ethernet, gsm = add_connections(s)
    streams = start_sound_server(s)
    wav = os.path.join(s.tmp, "silencio.wav")
    write_silence(wav)
    order = watch_bus(s)
    faults = []  # found on the way; the scenario goes on to check the rest

    app, wid = start_program(s, program)
    s.run("xdotool", "windowactivate", "--sync", wid)
    for box in (CHK_COLGAR_INET, CHK_RESET, CHK_APAGAR, CHK_REPRODUCIR_WAV):
        click(s, wid, *box)
    click(s, wid, *BTN_ESCOGER_WAV)
    dialog = wait_for(lambda: dialog_shown(s), "the file dialog")[0]
    s.run("xdotool", "windowactivate", "--sync", dialog)
    # The file-name box has the focus.
    s.run("xdotool", "type", "--delay", "20", wav)
    s.run("xdotool", "key", "Return")
    wait_for(lambda: not dialog_shown(s), "the file dialog to close")
    # Nothing of the dialog may stay behind: a stray pop-up would take the next click.
    try:
        wait_for(lambda: not stray_windows(s, wid), "the dialog's windows to go", timeout=1.0)
    except Fail:
        faults.append("after the file dialog closed with Enter, its file-name completion list "
                      "stayed on screen (windows %s), where it takes the next click"
                      % stray_windows(s, wid))
        print("FAULT:", faults[-1], flush=True)
        shot(s, "e2e-expiry-stray-popup")
        # As a user would: a click on the empty desktop closes it.
        s.run("xdotool", "mousemove", "5", "5", "click", "1")
        wait_for(lambda: not stray_windows(s, wid), "the stray pop-up to close")
    s.run("xdotool", "windowactivate", "--sync", wid)
    type_countdown(s, wid, "3")
    shot(s, "e2e-expiry-ticked")
    s.run("xdotool", "key", "Return")
    wait_for(lambda: stop_glyph_shown(s, wid), "the countdown to run (Stop face)")
    print("ok: countdown of 3 s started with Enter", flush=True)

    wait_for(lambda: logged_calls(logind_log, "Reboot"), "logind to be asked to restart",
             timeout=15)
    hang_ups = logged_calls(nm_log, "DeactivateConnection")
    check(hang_ups == ['"%s"' % gsm],
          "exactly one hang-up, of the gsm connection (got %s)" % hang_ups)
    check(active_connections(s) == [ethernet], "the Ethernet connection stays up")
    check(logged_calls(logind_log, "PowerOff") == ["False"], "one PowerOff(false)")
    check(logged_calls(logind_log, "Reboot") == ["False"], "one Reboot(false)")
    wait_for(lambda: len(order()) >= 6, "dbus-monitor to show the calls")
    check(order() == ["CanPowerOff", "CanReboot", "Inhibit", "DeactivateConnection", "PowerOff",
                      "Reboot"],
          "logind asked at Start and held idle, then hang-up, power-off, restart in order "
          "(got %s)" % order())

    check(app.poll() is None and window_info(s, wid)[0],
          "the program goes on running with its window shown")
    wait_for(lambda: start_glyph_shown(s, wid), "the Start face after the expiry")
    print("ok: stopped, showing the Start face", flush=True)
    if streams:
        wait_for(lambda: streams() >= 1, "the WAV to play")
    code = close_window(s, app, wid)
    check(code == 0, "closing ends the program with code 0 (got %s)" % code)
    if streams:
        check(streams() == 1, "the chosen WAV was played once")
    if faults:
        raise Fail("; ".join(faults))


def closing_during_countdown_fires_nothing(s, program):
    start_desktop(s, tray=False)
    logind_log = start_logind(s)
    app, wid = start_program(s, program)
    s.run("xdotool", "windowactivate", "--sync", wid)
    click(s, wid, *CHK_APAGAR)
    type_countdown(s, wid, "5")
    s.run("xdotool", "key", "Return")
    started = time.monotonic()
    wait_for(lambda: stop_glyph_shown(s, wid), "the countdown to run (Stop face)")
    print("ok: countdown of 5 s started with chkApagar ticked", flush=True)
    code = close_window(s, app, wid)
    check(code == 0, "closing during the countdown ends the program with code 0 (got %s)" % code)
    # Past the moment the countdown would have fired.
    time.sleep(max(0.0, started + 6.5 - time.monotonic()))
    check(not logged_calls(logind_log, "PowerOff") and not logged_calls(logind_log, "Reboot"),
          "no power-off or restart was asked of logind")


def main():
    refuse_real_buses("e2e_expiry")
    run_cases("e2e_expiry", (expiry_runs_ticked_actions, closing_during_countdown_fires_nothing),
              os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
