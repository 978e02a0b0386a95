#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The locks and bounds of scripts/test-trixie.sh (scripts/trixie-locks.sh) in a cache folder
and a folder of runs of the test's own: what another run holds stays, what nobody holds goes,
and a wait or a step that stalls says which, and its bound.

    trixie_locks.py PATH-TO-TRIXIE-LOCKS-SH
"""
import fcntl
import os
import signal
import subprocess
import sys
import tempfile
import time

LIB = os.path.abspath(sys.argv[1])
failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)


def sh(script, *args, **kw):
    """Runs script with the functions sourced, as test-trixie.sh has them."""
    return subprocess.run(["sh", "-c", '. "$0"; suite=trixie; ' + script, LIB] + list(args),
                          capture_output=True, text=True, timeout=60, **kw)


def held(path, how):
    """The file at path, open and locked as another run would hold it (shared or exclusive)."""
    f = open(path, "a")
    fcntl.flock(f, how)
    return f


def free(path):
    """Whether the lock at path can be taken now (or is gone)."""
    if not os.path.exists(path):
        return True
    with open(path, "a") as f:
        try:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            return False


def clearing(tmp):
    cache, runs = os.path.join(tmp, "cache"), os.path.join(tmp, "runs")
    for path in ("trixie-tests-mine/etc", "trixie-tests-used/etc", "trixie-tests-unused/etc",
                 "trixie-systemd-other/etc"):
        os.makedirs(os.path.join(cache, path))
    for run in ("tallomir-trixie.live", "tallomir-trixie.killed", "tallomir-trixie.new"):
        os.makedirs(os.path.join(runs, run, "root"))
    open(os.path.join(runs, "tallomir-trixie.killed", ".lock"), "w").close()
    open(os.path.join(runs, "tallomir-trixie.new", ".lock.new"), "w").close()
    holds = [held(os.path.join(cache, ".trixie-tests-used.lock"), fcntl.LOCK_SH),
             held(os.path.join(runs, "tallomir-trixie.live", ".lock"), fcntl.LOCK_EX),
             held(os.path.join(runs, "tallomir-trixie.new", ".lock.new"), fcntl.LOCK_EX)]
    out = sh('clear_old_trees "$1" "$1/trixie-tests-mine"; clear_dead_runs "$2"', cache, runs)
    for f in holds:
        f.close()
    check(out.returncode == 0, "the clean-up ends well: %s" % out.stderr)
    # name, path, whether it is left
    for name, path, left in [
            ("the run's own tree stays", "cache/trixie-tests-mine", True),
            ("a tree of another digest that a run uses stays", "cache/trixie-tests-used", True),
            ("a tree of another digest that no run uses goes", "cache/trixie-tests-unused", False),
            ("a container's tree (tests/e2e/container.py) is not the script's",
             "cache/trixie-systemd-other", True),
            ("the folder of a live run stays", "runs/tallomir-trixie.live", True),
            ("the folder of a killed run goes", "runs/tallomir-trixie.killed", False),
            ("a folder whose run has not yet taken its lock stays", "runs/tallomir-trixie.new",
             True)]:
        check(os.path.isdir(os.path.join(tmp, path)) == left, name)
    check("removed %s/trixie-tests-unused" % cache in out.stdout, "the removal is said")


def run_lock_lives_with_the_run(tmp):
    """A run's lock is held by every process of the run: its folder stays while any lives."""
    runs = os.path.join(tmp, "runs")
    os.makedirs(runs)
    # The run's shell ends at once; the process that it started lives on.
    run = sh('make_run "$1"; echo "$run"; sleep 300 >/dev/null 2>&1 & echo $!', runs)
    folder, child = run.stdout.split()
    lock = os.path.join(folder, ".lock")
    try:
        check(os.path.isfile(lock) and not free(lock),
              "a run's folder holds its lock under its name")
        sh('clear_dead_runs "$1"', runs)
        check(os.path.isdir(folder), "the folder stays while a process that the run started lives")
    finally:
        os.kill(int(child), 9)
    # Not a child of this test's to wait for: its lock goes once the kernel closed its files.
    for _ in range(100):
        if free(lock):
            break
        time.sleep(0.1)
    sh('clear_dead_runs "$1"', runs)
    check(not os.path.exists(folder), "the folder goes once no process of the run lives")


def stalls(tmp):
    cache = os.path.join(tmp, "cache")
    os.makedirs(os.path.join(cache, "trixie-tests-mine"))
    deleting = held(os.path.join(cache, ".trixie-tests-mine.lock"), fcntl.LOCK_EX)
    making = held(os.path.join(cache, ".lock"), fcntl.LOCK_EX)
    try:
        # name, script, its status, the line on standard error
        for name, script, status, line in [
                ("the wait for a tree that another run deletes",
                 'hold_tree "$1/trixie-tests-mine" 1', 1,
                 "stalled: the wait for another run to let go of %s/trixie-tests-mine (it deletes "
                 "it) did not end within its bound of 1 s" % cache),
                ("the wait for another run's maker",
                 'lock_makers "$1" 1', 1,
                 "stalled: the wait for another run's making of a tree in %s (its .lock) did not "
                 "end within its bound of 1 s" % cache),
                ("a step that does not end, and its children with it",
                 'bounded debootstrap 1 sh -c "sleep 300 & wait"', 124,
                 "stalled: debootstrap did not end within its bound of 1 s"),
                ("a step that ends within its bound keeps its status and says nothing",
                 'bounded debootstrap 30 sh -c "exit 3"', 3, None)]:
            out = sh(script, cache)
            check(out.returncode == status, "%s: status %d" % (name, out.returncode))
            lines = out.stderr.splitlines()
            check(lines == ([] if line is None else ["test-trixie: " + line]),
                  "%s: %r" % (name, out.stderr))
    finally:
        deleting.close()
        making.close()
    out = sh('hold_tree "$1/trixie-tests-mine" 1 && lock_makers "$1" 1', cache)
    check(out.returncode == 0 and not out.stderr, "the same waits end once the locks are free")


def interrupted(tmp):
    """A run stopped (Ctrl+C, or TERM) while a bounded step runs ends that step too."""
    script = ('trap interrupted INT TERM; echo started; '
              'bounded debootstrap 300 sh -c "sleep 300 & wait"; echo "not stopped"')
    run = subprocess.Popen(["sh", "-c", '. "$0"; suite=trixie; ' + script, LIB],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    step = None
    try:
        run.stdout.readline()
        # timeout(1), the leader of the step's process group, once it is under way
        for _ in range(200):
            with open("/proc/%d/task/%d/children" % (run.pid, run.pid)) as f:
                children = f.read().split()
            if children:
                step = int(children[0])
                break
            time.sleep(0.05)
        time.sleep(0.5)
        run.send_signal(signal.SIGTERM)
        # The step's processes hold the pipes: they end only once those are gone.
        out, errors = run.communicate(timeout=60)
        check(run.returncode == 130 and "not stopped" not in out,
              "a stopped run ends its bounded step and its children (%d: %s)"
              % (run.returncode, errors))
    except subprocess.TimeoutExpired:
        check(False, "a stopped run ends its bounded step and its children")
    finally:
        run.kill()
        run.wait()
        if step:
            try:
                os.killpg(step, signal.SIGKILL)
            except ProcessLookupError:
                pass


def main():
    for case in (clearing, run_lock_lives_with_the_run, stalls, interrupted):
        with tempfile.TemporaryDirectory() as tmp:
            case(tmp)
    if failures:
        sys.exit("%d failed" % len(failures))


if __name__ == "__main__":
    main()
