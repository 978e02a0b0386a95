#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The program driven from the command line and over the session bus: a countdown started by
options shuts down; a second start hands its options to the program hidden in the tray; --estado
and --detener; a wrong command line is refused with its reason and no window; the taskbar hears
the progress and its end. A start handed over while the end waits for NetworkManager waits for
the end and changes nothing of it; a start that fails in the window says so at once; a WAV path
on a mount that hangs holds neither the countdown nor --estado.

    e2e_script.py PATH-TO-TALLOMIR

Runs only on private D-Bus buses (tests/support/isolated.sh): python-dbusmock's logind on the
run's system bus; the run's session bus carries the program's name.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (Skip, check, iconic, refuse_real_buses, run_cases,  # noqa: E402
                     start_desktop, start_glyph_shown, start_logind, start_mock,
                     stop_glyph_shown, tray_icon, wait_for, window_info, shot)
from e2e_expiry import NM, NM_PATH, add_connections, type_countdown  # noqa: E402

NOT_RUNNING = "No hay ninguna cuenta atr\u00e1s en marcha."


def program_env(s):
    env = dict(s.env)
    env["QT_QPA_PLATFORM"] = "xcb"
    env["LANG"] = "es_ES.UTF-8"
    return env


def windows(s):
    return s.run("xdotool", "search", "--onlyvisible", "--classname", "^tallomir$",
                 ok=False).split()


def start_program(s, program, *args):
    """The program as the first start of the session, with its options; its shown window."""
    proc = s.start("tallomir", [program, *args], env=program_env(s))
    wid = wait_for(lambda: windows(s), "the window", timeout=30)[0]
    return proc, wid


def tallomir(s, program, *args):
    """A further start from the command line: (exit code, stdout, stderr)."""
    done = subprocess.run([program, *args], env=program_env(s), capture_output=True, text=True,
                          timeout=60)
    print("$ tallomir %s -> %d %r %r" % (" ".join(args), done.returncode, done.stdout,
                                          done.stderr), flush=True)
    return done.returncode, done.stdout.strip(), done.stderr.strip()


def calls(log, method):
    with open(log) as f:
        return re.findall(r"^[\d.]+ %s\b" % method, f.read(), re.MULTILINE)


def state(s, program):
    code, out, _ = tallomir(s, program, "--estado")
    return code, out


def shuts_down(s, program):
    start_desktop(s, tray=False)
    logind = start_logind(s)
    app, wid = start_program(s, program, "--tiempo", "0:0:3", "--apagar", "--empezar")
    wait_for(lambda: calls(logind, "PowerOff"), "PowerOff on logind", timeout=20)
    check(len(calls(logind, "PowerOff")) == 1 and not calls(logind, "Reboot"),
          "the countdown started by its options asked logind to power off")
    check(app.poll() is None, "the program goes on running")


def handed_over_to_the_tray(s, program):
    start_desktop(s, tray=True)
    logind = start_logind(s)
    app, wid = start_program(s, program)
    s.run("xdotool", "windowminimize", wid)
    wait_for(lambda: not window_info(s, wid)[0], "the window to hide in the tray")
    wait_for(lambda: tray_icon(s), "the tray icon")
    code, _, err = tallomir(s, program, "--tiempo", "1:0:0", "--apagar", "--empezar")
    check(code == 0 and not err, "the second start handed over and ended with 0")
    wait_for(lambda: window_info(s, wid)[0], "the window to come back from the tray")
    check(not iconic(s, wid), "shown, not minimised")
    wait_for(lambda: stop_glyph_shown(s, wid), "the handed-over countdown to run")
    check(windows(s) == [wid], "one window: the first program's")
    check(tray_icon(s) is None, "the tray icon went with the way back")
    code, out = state(s, program)
    check(code == 0 and out.startswith("Cuenta atr\u00e1s en marcha: quedan 0:59:")
          and out.endswith("acciones: apagar."), "counting down to a shut-down")
    shot(s, "e2e-script-handed-over")
    # With no options a start only shows the window again.
    s.run("xdotool", "windowminimize", wid)
    wait_for(lambda: not window_info(s, wid)[0], "the window to hide again")
    code, _, _ = tallomir(s, program)
    check(code == 0, "a start without options ends with 0")
    wait_for(lambda: window_info(s, wid)[0], "Activate to show the window")
    check(windows(s) == [wid] and app.poll() is None, "still one program, still counting")
    check(not calls(logind, "PowerOff"), "nothing went down")


def state_and_stop(s, program):
    start_desktop(s, tray=False)
    logind = start_logind(s)
    check(tallomir(s, program, "--estado") == (3, "Tallomir no est\u00e1 en marcha.", ""),
          "--estado with no program: 3")
    code, out, err = tallomir(s, program, "--detener")
    check(code == 1 and not out and "no est\u00e1 en marcha" in err, "--detener with no program: 1")
    check(windows(s) == [], "neither showed a window")

    app, wid = start_program(s, program)
    check(tallomir(s, program, "--estado")[:2] == (3, NOT_RUNNING), "--estado while idle: 3")
    check(tallomir(s, program, "--detener")[:2] == (1, ""), "--detener while idle: 1")
    check(tallomir(s, program, "--tiempo", "1:0:0", "--colgar", "--empezar")[0] == 0,
          "a countdown handed over")
    wait_for(lambda: stop_glyph_shown(s, wid), "the countdown to run")
    code, out = state(s, program)
    check(code == 0 and re.fullmatch(
        "Cuenta atr\u00e1s en marcha: quedan 0:59:5\\d, termina a las \\d\\d:\\d\\d:\\d\\d, "
        "acciones: colgar.", out), "--estado while it runs: 0 and one line")
    # A start while one runs leaves it as it is.
    code, _, err = tallomir(s, program, "--tiempo", "0:0:5", "--apagar", "--empezar")
    check(code == 1 and "Ya hay una cuenta atr\u00e1s en marcha" in err,
          "a second countdown is refused: 1")
    now = state(s, program)
    check(now[0] == 0 and now[1].split(", termina")[1] == out.split(", termina")[1],
          "the running one unchanged")
    check(tallomir(s, program, "--detener") == (0, "", ""), "--detener: 0")
    wait_for(lambda: start_glyph_shown(s, wid), "the Start face")
    check(state(s, program) == (3, NOT_RUNNING), "stopped")
    time.sleep(6)
    check(not calls(logind, "PowerOff"), "nothing fired")
    check(app.poll() is None, "the program goes on running")


def two_at_once(s, program):
    """Two starts at the same instant end with one program: the one that did not get the name
    hands over to the one that did, whichever that is."""
    start_desktop(s, tray=False)
    start_logind(s)
    env = program_env(s)
    plain = s.start("tallomir", [program], env=env)
    counting = s.start("second", [program, "--tiempo", "1:0:0", "--colgar", "--empezar"], env=env)
    wait_for(lambda: plain.poll() is not None or counting.poll() is not None,
             "one of the two to hand over and end", timeout=30)
    ended = plain if plain.poll() is not None else counting
    stays = counting if ended is plain else plain
    check(ended.returncode == 0, "the one that handed over ended with 0 (%s)" % (
        "the one without options" if ended is plain else "the one with options"))
    wid = wait_for(lambda: windows(s), "the window", timeout=30)[0]
    wait_for(lambda: stop_glyph_shown(s, wid), "the countdown to run")
    time.sleep(1)
    check(stays.poll() is None and windows(s) == [wid], "one program, one window")
    code, out = state(s, program)
    check(code == 0 and out.endswith("acciones: colgar."), "counting, as the options said")


WRONG = [
    (["--tiempo", "24:0:0", "--apagar", "--empezar"],
     "El tiempo \u00ab24:0:0\u00bb no es v\u00e1lido: se espera H:M:S, por debajo de 24 horas."),
    (["--tiempo", "1h", "--empezar"], "solo admite cifras"),
    (["--wav", "/no/such/file.wav", "--empezar"],
     "El archivo WAV \u00ab/no/such/file.wav\u00bb no existe"),
    (["--apagr", "--empezar"], "Opci\u00f3n desconocida: --apagr"),
    (["--detener", "--tiempo", "1"], "--detener no se puede combinar"),
    (["--inactividad", "mucho"], "se espera BYTES/MINUTOS"),
]


def refused(s, program):
    start_desktop(s, tray=False)
    logind = start_logind(s)

    def all_refused():
        for args, reason in WRONG:
            code, out, err = tallomir(s, program, *args)
            check(code == 2 and not out and reason in err and "\n" not in err,
                  "refused with 2 and its reason: %s" % " ".join(args))

    all_refused()
    time.sleep(1)
    check(windows(s) == [], "no window")
    app, wid = start_program(s, program, "--tiempo", "1:0:0", "--reiniciar", "--empezar")
    wait_for(lambda: stop_glyph_shown(s, wid), "the countdown to run")
    before = state(s, program)
    all_refused()
    after = state(s, program)
    check(after[0] == 0 and after[1].split(", termina")[1] == before[1].split(", termina")[1],
          "the running countdown is unchanged")
    check(windows(s) == [wid] and not calls(logind, "Reboot"), "one window, nothing fired")


def monitor(s):
    """Records the LauncherEntry signals on the run's session bus."""
    proc = s.start("monitor", ["dbus-monitor", "--address", s.env["DBUS_SESSION_BUS_ADDRESS"],
                               "type='signal',interface='com.canonical.Unity.LauncherEntry'"])
    wait_for(lambda: "NameAcquired" in s.log("monitor") or "member=" in s.log("monitor"),
             "dbus-monitor")
    return proc


def updates(s):
    """The Update signals so far: (seconds, app uri, visible, progress or None)."""
    out = []
    for block in s.log("monitor").split("signal time=")[1:]:
        if "member=Update" not in block:
            continue
        uri = re.search(r'string "([^"]*)"', block).group(1)
        visible = re.search(r'"progress-visible"\s+variant\s+boolean (\w+)', block).group(1)
        progress = re.search(r'"progress"\s+variant\s+double ([-\d.e]+)', block)
        out.append((float(block.split()[0]), uri, visible == "true",
                    float(progress.group(1)) if progress else None))
    return out


def taskbar_progress(s, program):
    start_desktop(s, tray=False)
    start_logind(s)
    monitor(s)
    app, wid = start_program(s, program, "--tiempo", "0:0:20", "--colgar", "--empezar")
    wait_for(lambda: len(updates(s)) >= 4, "four progress updates", timeout=15)
    shown = updates(s)
    check(all(u[1] == "application://io.github.tallomir.tallomir.desktop" for u in shown),
          "for the program's desktop file")
    check(all(u[2] and 0 <= u[3] <= 1 for u in shown), "progress shown, between 0 and 1")
    check([u[3] for u in shown] == sorted(u[3] for u in shown) and shown[-1][3] > shown[0][3],
          "growing")
    gaps = [b[0] - a[0] for a, b in zip(shown, shown[1:])]
    check(min(gaps) >= 0.9, "at most once a second (gaps %s)" % gaps)
    check(abs(shown[-1][3] - (shown[-1][0] - shown[0][0]) / 20) < 0.1, "elapsed over length")
    check(tallomir(s, program, "--detener")[0] == 0, "stopped")
    wait_for(lambda: not updates(s)[-1][2], "the progress to be hidden at the stop")
    n = len(updates(s))
    time.sleep(1.5)
    check(len(updates(s)) == n, "nothing more after the stop")
    # Hidden at the end, and when the program ends with a countdown running.
    check(tallomir(s, program, "--tiempo", "2", "--colgar", "--empezar")[0] == 0, "again")
    wait_for(lambda: len(updates(s)) > n and updates(s)[-1][2], "the progress shown again")
    wait_for(lambda: start_glyph_shown(s, wid), "the end", timeout=10)
    wait_for(lambda: not updates(s)[-1][2], "the progress to be hidden at the end")
    check(tallomir(s, program, "--tiempo", "1:0", "--colgar", "--empezar")[0] == 0, "again")
    wait_for(lambda: updates(s)[-1][2], "the progress shown again")
    s.run("xdotool", "windowactivate", "--sync", wid)
    s.run("xdotool", "key", "alt+F4")
    app.wait(15)
    wait_for(lambda: not updates(s)[-1][2], "the progress to be hidden at exit")


def hand_over_in_background(s, program, name, *args):
    """A further start that runs while the test goes on; its output goes to a log of its own."""
    return s.start(name, [program, *args], env=program_env(s))


def start_during_the_end(s, program):
    """The end waits for NetworkManager (its process stopped for 3 s) when a script hands over
    a shut-down in eight hours: the end hangs up and nothing more; then the handed-over start is
    carried out as asked, and the script hears it."""
    start_desktop(s, tray=False)
    logind = start_logind(s)
    start_mock(s, "networkmanager", NM, NM_PATH)
    add_connections(s)
    nm = next(proc for name, proc in s.procs if name == "networkmanager")
    app, wid = start_program(s, program, "--tiempo", "0:0:10", "--colgar", "--empezar")

    def seconds_left():
        m = re.search(r"quedan 0:00:(\d\d)", state(s, program)[1])
        return int(m.group(1)) if m else 99
    wait_for(lambda: seconds_left() <= 2, "two seconds left", timeout=20, step=0.2)
    stopped = time.monotonic()
    os.kill(nm.pid, signal.SIGSTOP)
    try:
        # --estado answers at once, also during the end: no countdown runs any more.
        wait_for(lambda: state(s, program)[0] == 3, "the end to begin", timeout=10)
        script = hand_over_in_background(s, program, "script", "--tiempo", "8:00:00", "--apagar",
                                         "--empezar")
        time.sleep(1)
        waited = script.poll() is None
        time.sleep(max(0.0, 3 - (time.monotonic() - stopped)))
    finally:
        os.kill(nm.pid, signal.SIGCONT)
    check(waited, "the handed-over start waited while the end waited for NetworkManager")
    code = script.wait(60)
    print("script:", code, s.log("script"), flush=True)
    check(code == 0, "the handed-over start was carried out once the end was over")
    check(not calls(logind, "PowerOff"), "the end did not shut down")
    now = state(s, program)
    check(now[0] == 0 and now[1].startswith("Cuenta atr\u00e1s en marcha: quedan 7:59:")
          and now[1].endswith("acciones: apagar."), "eight hours to a shut-down, as asked")
    time.sleep(2)
    check(not calls(logind, "PowerOff") and app.poll() is None, "still nothing went down")


def failure_answers_at_once(s, program):
    """A start that fails in the window (a time typed there that does not convert) is reported
    to its caller at once, while the window's error box waits for its user."""
    start_desktop(s, tray=False)
    start_logind(s)
    app, wid = start_program(s, program)
    s.run("xdotool", "windowactivate", "--sync", wid)
    type_countdown(s, wid, "30:00:00")
    began = time.monotonic()
    code, out, err = tallomir(s, program, "--apagar", "--empezar")
    took = time.monotonic() - began
    check(code == 1 and "error" in err, "the failure is the answer: 1 and its reason")
    check(took < 10, "answered while the box is open (%.1f s)" % took)
    shot(s, "e2e-script-error-box")
    boxes = wait_for(lambda: [w for w in windows(s) if w != wid], "the window's error box")
    check(state(s, program) == (3, NOT_RUNNING), "--estado answers meanwhile: nothing runs")
    s.run("xdotool", "windowactivate", "--sync", boxes[0])
    s.run("xdotool", "key", "Return")
    wait_for(lambda: windows(s) == [wid], "the box to close")
    time.sleep(1)
    check(state(s, program) == (3, NOT_RUNNING) and app.poll() is None,
          "nothing started after the box")


def hung_wav_path(s, program):
    """A WAV handed over on a FUSE mount whose daemon is stopped: the countdown that runs ends
    on time, --estado answers within a second, the call is refused once its bound passed."""
    if os.geteuid() != 0 or not shutil.which("bindfs"):
        raise Skip("needs root and bindfs for a FUSE mount of the test's own")
    start_desktop(s, tray=False)
    logind = start_logind(s)
    source, mount = os.path.join(s.tmp, "source"), os.path.join(s.tmp, "hung")
    os.makedirs(source)
    os.makedirs(mount)
    # The handed-over name is never looked up before the daemon stops: no cache answers for it.
    for name in ("fin.wav", "hung.wav"):
        open(os.path.join(source, name), "wb").close()
    fuse = s.start("bindfs", ["bindfs", "-f", source, mount])
    wait_for(lambda: os.path.exists(os.path.join(mount, "fin.wav")), "the FUSE mount")
    try:
        app, wid = start_program(s, program, "--tiempo", "0:0:12", "--apagar", "--empezar")
        began = time.monotonic()
        os.kill(fuse.pid, signal.SIGSTOP)
        path = os.path.join(mount, "hung.wav")
        call = s.start("gdbus", [
            "gdbus", "call", "--session", "--dest", "io.github.tallomir.tallomir",
            "--object-path", "/io/github/tallomir/tallomir", "--method",
            "io.github.tallomir.tallomir.Countdown.Start", "{'wav': <b'%s'>}" % path])
        time.sleep(1)
        # Timed on gdbus's call, which starts in a few milliseconds: the program's own client
        # takes longer than that to start under the sanitizers.
        asked = time.monotonic()
        reply = s.run("gdbus", "call", "--session", "--dest", "io.github.tallomir.tallomir",
                      "--object-path", "/io/github/tallomir/tallomir", "--method",
                      "io.github.tallomir.tallomir.Countdown.State")
        took = time.monotonic() - asked
        check(reply.startswith("(true,") and took < 1.0,
              "State answered within a second (%.2f s): %s" % (took, reply.strip()))
        code, out = state(s, program)
        check(code == 0 and "acciones: apagar" in out, "--estado: counting down")
        call.wait(20)
        check(call.returncode != 0 and "no responde" in s.log("gdbus"),
              "the hung path is refused: " + s.log("gdbus").strip())
        wait_for(lambda: calls(logind, "PowerOff"), "the shut-down", timeout=15)
        took = time.monotonic() - began
        check(took < 13.5, "the countdown ended on time (%.1f s of 12)" % took)
    finally:
        os.kill(fuse.pid, signal.SIGCONT)
        subprocess.run(["fusermount", "-u", "-z", mount], capture_output=True, timeout=15)


def startup_notice_ended(s, program):
    """A start from a launcher that hands over ends the launcher's startup notification: the
    running window sends the "remove" message (X11) when it is shown."""
    start_desktop(s, tray=False)
    start_logind(s)
    app, wid = start_program(s, program)
    xev = s.start("xev", ["stdbuf", "-oL", "xev", "-root", "-event", "property"])
    time.sleep(1)
    env = dict(program_env(s), DESKTOP_STARTUP_ID="launcher-42_TIME1234")
    done = subprocess.run([program, "--tiempo", "1:0:0", "--colgar"], env=env, timeout=60,
                          capture_output=True, text=True)
    check(done.returncode == 0, "handed over")
    wait_for(lambda: "(_NET_STARTUP_INFO_BEGIN)" in s.log("xev"), "the startup notice's end")
    check("window 0x%x," % int(wid) in s.log("xev"), "sent from the running window")
    s.stop(xev)


def main():
    refuse_real_buses("e2e_script")
    run_cases("e2e_script", (shuts_down, handed_over_to_the_tray, state_and_stop, two_at_once,
                             refused, taskbar_progress, start_during_the_end,
                             failure_answers_at_once, hung_wav_path, startup_notice_ended),
              os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
