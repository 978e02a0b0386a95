# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""A Debian system with a real systemd as PID 1, booted in a container for a test: real
dbus-daemon, logind, polkit and journald, where a PowerOff switches off the container alone.

The container runs the Debian release of the system that made the build (Debian 12 or 13), with
the packages of the libraries that the build links there: by default this machine's own; where
$TALLOMIR_BUILD_ROOT names the root folder of another Debian tree (a build made in a chroot), that
tree's release, and its ldd and dpkg are asked about the program.

The tree is made once per machine with debootstrap and kept in a cache folder (by default
/var/cache/tallomir-tests, or $TALLOMIR_TEST_CACHE); its name carries a digest of what it holds,
so that a program that comes to need another library gets a new tree. It is made under a
temporary name and renamed when complete, so a half-made tree is never booted; one maker at a
time, under the cache's lock that scripts/test-trixie.sh takes too, and debootstrap and the wait
for that lock are bounded. Each boot runs on a throwaway copy of it (systemd-nspawn -x), within
a wall-clock bound after which nspawn and the container's PID 1 are killed by their pids.
Nothing is sent into the container before its hostname and mount namespace show that a command
reaches it and not this machine.

Standard library only; needs root.
"""
import fcntl
import glob
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

from desktop import Fail, wait_for

HOSTNAME = "tallomir-ct"
USER = "usuario"
USER_ID = 1000
# What a booted desktop-like system needs: PID 1, the bus, logind with PAM sessions, polkit.
# (polkitd, not policykit-1: Debian 12 has both, Debian 13 the former alone.)
SYSTEM = ["systemd", "systemd-sysv", "dbus", "polkitd", "libpam-systemd", "dbus-user-session"]
# What the program loads without linking it: Qt's X11 platform plugin, the SVG icon engine,
# Qt's Spanish texts, a font.
PLUGINS = ["qt6-qpa-plugins", "libqt6svg6", "qt6-translations-l10n", "fonts-liberation"]
PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
# Ending: nspawn's codes when the container powered off and when it rebooted.
POWERED_OFF = 0
REBOOTED = 133
# Bounds in seconds, as scripts/test-trixie.sh sets them: debootstrap takes 3 to 5 minutes on a
# loaded machine. The wait for another maker (this one, or test-trixie.sh making its tree) stays
# within CTest's bound of e2e_systemd, so that what stalled is said rather than cut off.
DEBOOTSTRAP_BOUND = 600
MAKER_WAIT_BOUND = 600


def cache_folder():
    return os.environ.get("TALLOMIR_TEST_CACHE") or "/var/cache/tallomir-tests"


def build_root():
    """The root folder of the Debian system that made the build ("/" for this machine)."""
    return os.path.abspath(os.environ.get("TALLOMIR_BUILD_ROOT") or "/")


def suite(root):
    """The code name of the Debian release installed under root (bookworm, trixie, ...)."""
    try:
        with open(os.path.join(root, "etc", "os-release")) as f:
            found = re.search(r"^VERSION_CODENAME=\"?([a-z]+)\"?$", f.read(), re.M)
    except OSError as e:
        raise Fail("no os-release under %s: %s" % (root, e))
    if not found:
        raise Fail("%s/etc/os-release names no Debian release (VERSION_CODENAME)" % root)
    return found.group(1)


def debian_mirror():
    """The Debian archive named in this machine's apt sources (deb822 or one-line)."""
    texts = []
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*")):
        try:
            with open(path) as f:
                texts.append(f.read())
        except OSError:
            pass
    for text in texts:
        for uri in re.findall(r"^\s*(?:URIs:|deb(?:\s+\[[^\]]*\])?)\s+(\S+)", text, re.M):
            if re.match(r"https?://[^ ]*/debian/?$", uri):
                return uri
    return "http://deb.debian.org/debian"


def runtime_packages(binary, root="/"):
    """The Debian packages of the shared libraries that the binary links, as ldd and dpkg of the
    system under root find them (binary is a path on this machine, below root)."""
    binary = os.path.abspath(binary)
    if root != "/":
        if os.path.commonpath([root, binary]) != root:
            raise Fail("%s is not inside the build's root %s" % (binary, root))
        binary = "/" + os.path.relpath(binary, root)
    there = [] if root == "/" else ["chroot", root]
    out = subprocess.run(there + ["ldd", binary], capture_output=True, text=True, check=True,
                         env={"PATH": PATH}).stdout
    if "not found" in out:
        raise Fail("%s misses libraries: %s" % (binary, out))
    packages = set()
    for lib in re.findall(r"=>\s+(/\S+)", out):
        real = os.path.relpath(os.path.realpath(os.path.join(root, lib.lstrip("/"))), root)
        real = lib if real.startswith("..") else "/" + real
        for candidate in (lib, real, re.sub(r"^/usr", "", real), "/usr" + lib):
            found = subprocess.run(there + ["dpkg", "-S", candidate], capture_output=True,
                                   text=True, env={"PATH": PATH})
            if found.returncode == 0:
                packages.add(found.stdout.split(":", 1)[0].split(",")[0].strip())
                break
        else:
            raise Fail("%s links %s, which no Debian package holds" % (binary, lib))
    return packages


def tree(binary):
    """The cached tree for the binary, of the release that built it, made first if this machine
    has none yet."""
    root = build_root()
    release = suite(root)
    packages = sorted(set(SYSTEM + PLUGINS) | runtime_packages(binary, root))
    recipe = {"suite": release, "packages": packages, "user": [USER, USER_ID],
              "hostname": HOSTNAME, "version": 1}
    digest = hashlib.sha256(json.dumps(recipe, sort_keys=True).encode()).hexdigest()[:12]
    cache = cache_folder()
    path = os.path.join(cache, "%s-systemd-%s" % (release, digest))
    stamp = os.path.join(path, "etc", "tallomir-test-tree")
    if os.path.exists(stamp):
        return path
    os.makedirs(cache, exist_ok=True)
    with open(os.path.join(cache, ".lock"), "w") as lock:
        lock_makers(lock, MAKER_WAIT_BOUND)  # one maker at a time; the others wait for its tree
        if os.path.exists(stamp):
            return path
        for stale in glob.glob(os.path.join(cache, ".making-*")):
            shutil.rmtree(stale, ignore_errors=True)  # left by a maker that was killed
        work = tempfile.mkdtemp(prefix=".making-", dir=cache)
        try:
            make_tree(os.path.join(work, "tree"), release, packages, recipe)
            os.rename(os.path.join(work, "tree"), path)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return path


def lock_makers(lock, bound):
    """Takes the cache's lock of makers (shared with scripts/test-trixie.sh), waiting at most
    bound seconds for another maker."""
    end = time.monotonic() + bound
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return
        except BlockingIOError:
            if time.monotonic() > end:
                raise Fail("stalled: the wait for another maker of a tree in %s (its .lock) did "
                           "not end within its bound of %d s" % (os.path.dirname(lock.name),
                                                                 bound))
            time.sleep(1)


def make_tree(path, release, packages, recipe):
    mirror = debian_mirror()
    print("making the container's tree of %s (once per machine) from %s into %s"
          % (release, mirror, path), flush=True)
    started = time.monotonic()
    log = path + ".log"
    with open(log, "w") as out:
        # timeout(1) ends debootstrap's children with it.
        made = subprocess.run(["timeout", "--kill-after=30", str(DEBOOTSTRAP_BOUND),
                               "debootstrap", "--variant=minbase",
                               "--include=" + ",".join(packages), release, path, mirror],
                              stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    if made.returncode in (124, 137):
        raise Fail("stalled: debootstrap did not end within its bound of %d s" % DEBOOTSTRAP_BOUND)
    if made.returncode != 0:
        with open(log, errors="replace") as f:
            raise Fail("debootstrap failed (%d): %s" % (made.returncode, f.read()[-2000:]))
    with open(os.path.join(path, "etc", "hostname"), "w") as f:
        f.write(HOSTNAME + "\n")
    subprocess.run(["chroot", path, "useradd", "-m", "-u", str(USER_ID), "-s", "/bin/bash", USER],
                   check=True, env={"PATH": PATH})
    # The downloaded packages and the archive's lists: every boot would copy them for nothing.
    for leftover in glob.glob(os.path.join(path, "var/cache/apt/archives/*.deb")) + \
            glob.glob(os.path.join(path, "var/lib/apt/lists/*_*")):
        os.remove(leftover)
    with open(os.path.join(path, "etc", "tallomir-test-tree"), "w") as f:
        json.dump(recipe, f, indent=1)
    print("the tree was made in %.0f s" % (time.monotonic() - started), flush=True)


def descendants(pid):
    children = []
    for task in glob.glob("/proc/%d/task/*/children" % pid):
        try:
            with open(task) as f:
                children += [int(p) for p in f.read().split()]
        except OSError:
            pass
    return children


def container_init(nspawn):
    """The pid, on this machine, of the container's PID 1 below the nspawn process, or None."""
    todo = descendants(nspawn)
    while todo:
        pid = todo.pop()
        try:
            with open("/proc/%d/status" % pid) as f:
                ns_pids = re.search(r"^NSpid:\s+(.*)$", f.read(), re.M).group(1).split()
        except (OSError, AttributeError):
            continue
        if len(ns_pids) > 1 and ns_pids[-1] == "1":
            return pid
        todo += descendants(pid)
    return None


class Container:
    """One boot of the tree on a throwaway copy. A command goes in only once checked() passed."""

    def __init__(self, s, tree_path, build, name, bound=150):
        self.s = s
        self.name = name
        self.tree = tree_path
        self.journal = os.path.join(s.tmp, name + "-journal")
        os.mkdir(self.journal)
        self.safe = False
        self.killed = False
        before = set(self.copies())
        self.log = os.path.join(s.tmp, name + "-console.log")
        with open(self.log, "w") as out:
            self.nspawn = subprocess.Popen(
                ["systemd-nspawn", "-D", tree_path, "-x", "-b", "--register=no", "--keep-unit",
                 "--console=read-only", "--bind-ro=%s:/opt/tallomir" % build,
                 "--bind-ro=/tmp/.X11-unix", "--bind=%s:/var/log/journal" % self.journal],
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                env={"PATH": PATH, "SYSTEMD_LOG_COLOR": "0"})
        self.started = time.monotonic()
        self.init = None
        self.copies_made = lambda: set(self.copies()) - before
        self.watchdog = threading.Timer(bound, self.kill)
        self.watchdog.daemon = True
        self.watchdog.start()

    def copies(self):
        """nspawn's throwaway copies of the tree, beside it."""
        beside, name = os.path.split(self.tree)
        return [path for pattern in (".#machine.", ".#.#machine.")
                for path in glob.glob(os.path.join(beside, pattern + name + "*"))]

    def kill(self):
        """The bound passed (or the test ends with the container still up): nspawn and the
        container's PID 1, by their pids."""
        if self.nspawn.poll() is None and not self.killed:
            self.killed = True
            self.init = self.init or container_init(self.nspawn.pid)
            print("killing the container %s (nspawn %d, PID 1 %s)"
                  % (self.name, self.nspawn.pid, self.init), flush=True)
            for pid in (self.init, self.nspawn.pid):
                if pid:
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass

    def console(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def boot(self):
        """Waits until the system is up, and checks that commands reach it."""
        def init():
            if self.nspawn.poll() is not None:
                raise Fail("the container did not boot (nspawn ended with %s): %s"
                           % (self.nspawn.returncode, self.console()[-2000:]))
            self.init = container_init(self.nspawn.pid)
            return self.init
        wait_for(init, "the container's PID 1", timeout=60)
        self.check_inside()

        def up():
            state = self.inside("systemctl", "is-system-running", ok=False).strip()
            return state if state in ("running", "degraded") else None
        try:
            state = wait_for(up, "the container's system to be up", timeout=90, step=0.3)
        except Fail:
            raise Fail("the container's system did not come up: %s" % self.console()[-2000:])
        if state == "degraded":
            print("note: failed units in the container:",
                  self.inside("systemctl", "--failed", "--no-legend", ok=False), flush=True)
        print("ok: the container booted in %.1f s" % (time.monotonic() - self.started),
              flush=True)

    def check_inside(self):
        """That a command entered with nsenter runs in the container, not on this machine."""
        own_mounts = os.readlink("/proc/self/ns/mnt")
        if os.readlink("/proc/%d/ns/mnt" % self.init) == own_mounts:
            raise Fail("the container's PID 1 shares this machine's mount namespace")
        if socket.gethostname() == HOSTNAME:
            raise Fail("this machine is named %s, as the container is" % HOSTNAME)
        # nspawn names the container after its copy of the tree; systemd then sets the name
        # that the tree's /etc/hostname gives.
        names = []

        def named():
            names.append(self.nsenter(["hostname"]).stdout.strip())
            return names[-1] == HOSTNAME
        try:
            wait_for(named, "the container's hostname", timeout=30)
        except Fail:
            raise Fail("commands do not reach the container (hostname %r)" % names[-1])
        self.safe = True

    def nsenter(self, argv, timeout=30, **kw):
        return subprocess.run(["nsenter", "-t", str(self.init), "-a"] + argv, env={"PATH": PATH},
                              capture_output=True, text=True, timeout=timeout, **kw)

    def inside(self, *argv, ok=True, timeout=30):
        """Runs a command in the container as root; its output."""
        if not self.safe:
            raise Fail("refusing to send a command before the container was checked")
        result = self.nsenter(list(argv), timeout=timeout)
        if ok and result.returncode != 0:
            raise Fail("%s failed in the container: %s" % (" ".join(argv), result.stderr))
        return result.stdout

    def session(self, name, argv, seat):
        """Starts argv as the user in a new logind session (on seat0 when seat is set, as a
        graphical login is; else with no seat, as a remote login is)."""
        if not self.safe:
            raise Fail("refusing to start a session before the container was checked")
        variables = ["XDG_SESSION_TYPE=x11"] + (["XDG_SEAT=seat0"] if seat else [])
        command = "exec " + " ".join(argv)
        return self.s.start(name, ["nsenter", "-t", str(self.init), "-a", "env", "-i",
                                   "PATH=" + PATH] + variables +
                            ["runuser", "-l", USER, "-c", command], env={"PATH": PATH})

    def wait_end(self, timeout):
        """nspawn's exit code once the container ended by itself, or None while it runs."""
        try:
            return self.nspawn.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def journal_entries(self, identifier):
        """The journal's entries of the syslog identifier, as written in the container."""
        out = subprocess.run(["journalctl", "-D", self.journal, "-t", identifier, "-o", "json",
                              "--no-pager"], capture_output=True, text=True, timeout=30)
        return [json.loads(line) for line in out.stdout.splitlines() if line.startswith("{")]

    def close(self):
        """Powers the container off if it still runs (SIGRTMIN+4 to its PID 1), kills it if that
        does not end it, and removes a throwaway copy that a killed nspawn left behind."""
        self.watchdog.cancel()
        # Sent again each second: systemd ignores the signal until early in its boot.
        end = time.monotonic() + 20
        while self.init and self.nspawn.poll() is None and time.monotonic() < end:
            try:
                os.kill(self.init, signal.SIGRTMIN + 4)
            except ProcessLookupError:
                pass
            self.wait_end(1)
        self.kill()
        self.nspawn.wait(30)
        if self.killed:
            for copy in self.copies_made():
                if os.path.isdir(copy):
                    shutil.rmtree(copy, ignore_errors=True)
                elif os.path.exists(copy):
                    os.remove(copy)
