#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""A download that ends: the real program runs in a network namespace of the test's own whose
one link (one end of a veth pair) carries the default route; from the other end, in a second
namespace, a sender streams UDP datagrams and then stops. A countdown started from the command
line with «También actuar por inactividad» on counts that link, goes on while the traffic
flows, and ends early once it has stopped: logind is asked to power off, long before the
countdown's time. Beside the busy link, a mobile-broadband link that is down and one that is up
without a route never take the count from it: the countdown goes on while the download does.

    e2e_download.py PATH-TO-TALLOMIR

Runs only on private D-Bus buses (tests/support/isolated.sh): python-dbusmock's logind on the
run's system bus. Making namespaces and links needs root: without it the test is skipped.
"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (Skip, check, refuse_real_buses, run_cases,  # noqa: E402
                     start_desktop, start_logind, wait_for)
from e2e_script import calls, program_env, state, tallomir, windows  # noqa: E402

# The minimum of the test: far above the link's own chatter (ARP, neighbour discovery), far
# below what the sender streams in a minute (about 7 MB).
MINIMUM = "50000/1"
SENDER = """
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
while True:
    s.sendto(b"x" * 1200, ("10.231.0.1", 9))
    time.sleep(0.01)
"""


def ip(*argv):
    done = subprocess.run(["ip", *argv], capture_output=True, text=True, timeout=15)
    if done.returncode != 0:
        raise RuntimeError("ip %s: %s" % (" ".join(argv), done.stderr.strip()))


class Namespaces:
    """Two network namespaces joined by a veth pair: "dl0" in the program's, with the default
    route over it, and "dl1" in the sender's; with idle, the program's also holds two silent
    mobile-broadband links ("wwan" by name): "wwan0" down and "wwan1" up without a route.
    Removed again, links and all."""

    def __init__(self, idle=False):
        self.idle = idle
        suffix = str(os.getpid())
        self.program = "tallomir-dl-" + suffix
        self.sender = "tallomir-peer-" + suffix
        self.made = []

    def make(self):
        for name in (self.program, self.sender):
            ip("netns", "add", name)
            self.made.append(name)
        ip("link", "add", "dl0", "netns", self.program, "type", "veth", "peer", "name", "dl1",
           "netns", self.sender)
        for ns, link, address in ((self.program, "dl0", "10.231.0.1/24"),
                                  (self.sender, "dl1", "10.231.0.2/24")):
            ip("-n", ns, "addr", "add", address, "dev", link)
            ip("-n", ns, "link", "set", "lo", "up")
            ip("-n", ns, "link", "set", link, "up")
        ip("-n", self.program, "route", "add", "default", "via", "10.231.0.2", "dev", "dl0")
        if self.idle:
            # Each a veth pair inside the program's namespace, with nothing sent over it.
            for link in ("wwan0", "wwan1"):
                ip("-n", self.program, "link", "add", link, "type", "veth", "peer", "name",
                   link + "p")
            for link in ("wwan1", "wwan1p"):
                ip("-n", self.program, "link", "set", link, "up")

    def remove(self):
        for name in reversed(self.made):
            subprocess.run(["ip", "netns", "del", name], capture_output=True, timeout=15)
        self.made = []


def in_namespaces(s, program, idle, run):
    if os.geteuid() != 0:
        raise Skip("network namespaces need root")
    if not shutil.which("ip"):
        raise Skip("no ip (iproute2)")
    nets = Namespaces(idle)
    try:
        try:
            nets.make()
        except RuntimeError as e:
            raise Skip("no network namespaces here: %s" % e)
        run(s, program, nets)
    finally:
        # The processes in the namespaces end first, then the namespaces go.
        for _, proc in s.procs:
            s.stop(proc)
        nets.remove()


def counts_the_download(s, program):
    in_namespaces(s, program, False, run_download)


def silent_mobile_links_never_win(s, program):
    in_namespaces(s, program, True, run_beside_silent_links)


def start_download(s, program, nets):
    """The sender streaming, and a countdown that counts the download; returns when it began."""
    start_desktop(s, tray=False)
    logind = start_logind(s)
    sender = s.start("sender", ["ip", "netns", "exec", nets.sender, "/usr/bin/python3", "-c",
                                SENDER])
    began = time.monotonic()
    s.start("tallomir", ["ip", "netns", "exec", nets.program, program, "--tiempo", "0:30:0",
                         "--apagar", "--inactividad", MINIMUM, "--empezar"],
            env=program_env(s))
    wait_for(lambda: windows(s), "the window", timeout=30)
    code, out = wait_for(lambda: (lambda r: r if r[0] == 0 else None)(state(s, program)),
                         "the countdown", timeout=30)
    check("acciones: apagar, inactividad (por dl0)." in out,
          "--estado names the link of the default route: " + out)
    return logind, sender, began, out


def goes_on_while_it_flows(s, program, logind, began):
    """While the download goes on, the countdown goes on: the window holds a minute of traffic."""
    fired = False
    while time.monotonic() - began < 80 and not fired:
        time.sleep(2)
        fired = bool(calls(logind, "PowerOff"))
    check(not fired, "no shut-down while the traffic flows")
    check(state(s, program)[0] == 0, "the countdown still runs after 80 s of traffic")


def run_beside_silent_links(s, program, nets):
    logind, _, began, _ = start_download(s, program, nets)
    goes_on_while_it_flows(s, program, logind, began)
    code, _, err = tallomir(s, program, "--detener")
    check(code == 0, "--detener: exit 0 (%s)" % err.strip())
    check(state(s, program)[0] == 3, "the countdown stopped")


def run_download(s, program, nets):
    logind, sender, began, out = start_download(s, program, nets)
    # A link that is not there is refused before anything changes, from either door.
    code, _, err = tallomir(s, program, "--tiempo", "0:0:5", "--inactividad", "1/1", "--red",
                            "nohay0", "--empezar")
    check(code == 2 and "nohay0" in err, "--red naming no interface: exit 2")
    started = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "io.github.tallomir.tallomir", "--object-path",
         "/io/github/tallomir/tallomir", "--method", "io.github.tallomir.tallomir.Countdown.Start",
         "{'inactividad': <'1/1'>, 'red': <'nohay0'>}"],
        env=s.env, capture_output=True, text=True, timeout=30)
    check(started.returncode != 0 and "InvalidArgs" in started.stderr,
          "Start with a red that names no interface: " + started.stderr.strip())
    ends = re.search(r"termina a las \S+, acciones: .*", out).group(0)
    code, now = state(s, program)
    check(code == 0 and now.endswith(ends), "the countdown is as it was: " + now)

    goes_on_while_it_flows(s, program, logind, began)

    s.stop(sender)
    stopped = time.monotonic()
    wait_for(lambda: calls(logind, "PowerOff"), "the shut-down once the traffic stopped",
             timeout=150, step=0.5)
    took = time.monotonic() - stopped
    check(took > 30, "not before the minute's window went quiet (%.0f s after the stop)" % took)
    code, out = state(s, program)
    check(code == 3, "the countdown ended by inactivity, 28 minutes early: " + out)


def main():
    refuse_real_buses("e2e_download")
    run_cases("e2e_download", (counts_the_download, silent_mobile_links_never_win),
              os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
