#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""What a link receives per second while the desktop is idle on a LAN, and while it downloads:
the figures behind the launcher's «Apagar al terminar la descarga» minimum (README, "From the
command line, a script or the launcher").

A veth pair joins two network namespaces of this script's own: the desktop's end ("m0") and the
LAN's ("m1"). From the LAN's end, one process per device of an emulated LAN sends the idle chatter
that such a device sends (mDNS announcements and answers, SSDP NOTIFY bursts and M-SEARCH,
LLMNR/NetBIOS name queries, WS-Discovery, ARP, router advertisements, a sync client's discovery
broadcast, a mail and calendar client's polling) at the sizes and periods of those protocols; then
a TCP download runs, unshaped and then shaped to a slow line with tc's token bucket. The bytes are
what the kernel counts on the desktop's end (statistics/rx_bytes), as Tallomir counts them.

    measure-download-minimum.py [SECONDS]

Needs root (network namespaces). Every address is inside the two namespaces, which go again at
the end with their links; each phase is bounded in time.
"""
import json
import os
import subprocess
import sys
import time

SUFFIX = str(os.getpid())
DESKTOP = "tallomir-measure-" + SUFFIX
LAN = "tallomir-measure-lan-" + SUFFIX

# One LAN device's chatter: (what, UDP port of the destination, destination, bytes, every seconds)
# per device; sizes are whole IP payloads, as the protocols send them.
CHATTER = [
    ("mDNS announcements and answers", 5353, "224.0.0.251", 420, 8.0),
    ("SSDP NOTIFY (a burst of 3 every 30 s)", 1900, "239.255.255.250", 3 * 320, 30.0),
    ("SSDP M-SEARCH", 1900, "239.255.255.250", 4 * 130, 60.0),
    ("LLMNR / NetBIOS name queries", 5355, "224.0.0.252", 90, 15.0),
    ("WS-Discovery hello and probes", 3702, "239.255.255.250", 700, 60.0),
    ("ARP as a broadcast of its size", 9, "10.232.0.255", 28, 20.0),
    ("router advertisement as a multicast of its size", 9, "224.0.0.1", 120, 10.0),
    ("a sync client's LAN discovery", 17500, "10.232.0.255", 220, 30.0),
]
# The desktop's own background polling (mail, calendar, update checks), as replies it receives.
POLLING = (1200, 5.0)

SENDER = r"""
import json, socket, sys, time
devices = int(sys.argv[1])
plan = json.loads(sys.argv[2])
poll = json.loads(sys.argv[3])
stop = time.monotonic() + float(sys.argv[4])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton("10.232.0.2"))
# Each device starts at its own moment in its period, as devices do.
due = []
for d in range(devices):
    for port, dest, size, every in plan:
        due.append([time.monotonic() + every * (d + 1) / (devices + 1), port, dest, size, every])
due.append([time.monotonic(), 9, "10.232.0.1", poll[0], poll[1]])
while time.monotonic() < stop:
    now = time.monotonic()
    for item in due:
        if item[0] <= now:
            s.sendto(b"x" * item[3], (item[2], item[1]))
            item[0] += item[4]
    time.sleep(0.05)
"""

SERVER = r"""
import socket, time, sys
stop = time.monotonic() + float(sys.argv[1])
srv = socket.socket(); srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("10.232.0.2", 8080)); srv.listen(1); srv.settimeout(10)
conn, _ = srv.accept()
block = b"x" * 65536
try:
    while time.monotonic() < stop:
        conn.sendall(block)
except OSError:
    pass
"""

CLIENT = r"""
import socket, time, sys
stop = time.monotonic() + float(sys.argv[1])
for _ in range(50):
    try:
        c = socket.create_connection(("10.232.0.2", 8080), timeout=5); break
    except OSError:
        time.sleep(0.1)
c.settimeout(5)
while time.monotonic() < stop:
    try:
        if not c.recv(1 << 20):
            break
    except OSError:
        break
"""


def run(*argv, check=True):
    done = subprocess.run(list(argv), capture_output=True, text=True, timeout=30)
    if check and done.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(argv), done.stderr.strip()))
    return done.stdout


def received():
    return int(run("ip", "netns", "exec", DESKTOP, "cat", "/sys/class/net/m0/statistics/rx_bytes"))


def in_lan(*argv):
    return subprocess.Popen(["ip", "netns", "exec", LAN, *argv])


def measure(what, seconds, *procs):
    before = received()
    began = time.monotonic()
    try:
        for proc in procs:
            proc.wait(timeout=seconds + 30)
    finally:
        for proc in procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    rate = (received() - before) / (time.monotonic() - began)
    print("%-58s %12.0f B/s" % (what, rate))
    return rate


def main():
    if os.geteuid() != 0:
        sys.exit("needs root: network namespaces")
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 60.0
    made = []
    try:
        for name in (DESKTOP, LAN):
            run("ip", "netns", "add", name)
            made.append(name)
        run("ip", "link", "add", "m0", "netns", DESKTOP, "type", "veth", "peer", "name", "m1",
            "netns", LAN)
        for ns, link, address in ((DESKTOP, "m0", "10.232.0.1/24"), (LAN, "m1", "10.232.0.2/24")):
            run("ip", "-n", ns, "addr", "add", address, "brd", "+", "dev", link)
            run("ip", "-n", ns, "link", "set", "lo", "up")
            run("ip", "-n", ns, "link", "set", link, "up")
        run("ip", "-n", LAN, "route", "add", "224.0.0.0/4", "dev", "m1")
        time.sleep(2)  # the links' own first neighbour discovery, before any count
        plan = json.dumps([(port, dest, size, every) for _, port, dest, size, every in CHATTER])
        poll = json.dumps(POLLING)
        print("Idle chatter (%s s each):" % seconds)
        for devices in (15, 60):
            measure("  a LAN of %d devices, with the desktop's own polling" % devices, seconds,
                    in_lan("/usr/bin/python3", "-c", SENDER, str(devices), plan, poll,
                           str(seconds)))
        print("Downloads (%s s each):" % (seconds / 2))
        for shape in (None, "1mbit", "512kbit"):
            if shape:
                run("ip", "netns", "exec", LAN, "tc", "qdisc", "replace", "dev", "m1", "root",
                    "tbf", "rate", shape, "burst", "16kb", "latency", "200ms")
            server = in_lan("/usr/bin/python3", "-c", SERVER, str(seconds / 2))
            time.sleep(0.5)
            client = subprocess.Popen(["ip", "netns", "exec", DESKTOP, "/usr/bin/python3", "-c",
                                       CLIENT, str(seconds / 2)])
            measure("  a TCP download, %s" % ("unshaped" if not shape else "line of " + shape),
                    seconds / 2, client, server)
    finally:
        for name in reversed(made):
            run("ip", "netns", "del", name, check=False)


if __name__ == "__main__":
    main()
