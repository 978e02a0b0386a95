#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""scripts/run.sh on a machine without a display: it starts Xvfb on a display number that no
other X server holds, says which one, and hands it to the program; TALLOMIR_DISPLAY=N asks for
:N alone, and is refused when another server holds it.

    run_display.py PATH-TO-RUN.SH

A copy of run.sh runs in a tree of the test's own, where installing and building do nothing
and the program is a stand-in that writes down the display it was given and whether an X
server answers there. Display :77, where run.sh looks first, is held by an Xvfb of the test's
own (or already by another server). Runs only on private D-Bus buses (tests/support/isolated.sh).
"""
import os
import re
import shutil
import stat
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop import (check, refuse_real_buses, run_cases, start_reporting,  # noqa: E402
                     wait_for)

FIRST = 77
PROGRAM = """#!/bin/sh
echo "$DISPLAY" > "$TALLOMIR_TEST_OUT"
xdpyinfo >/dev/null 2>&1 && echo served >> "$TALLOMIR_TEST_OUT"
"""


def held(number):
    return (os.path.exists("/tmp/.X11-unix/X%d" % number)
            or os.path.exists("/tmp/.X%d-lock" % number))


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def tree(s, run_sh):
    root = os.path.join(s.tmp, "tree")
    os.makedirs(os.path.join(root, "scripts"))
    shutil.copy(run_sh, os.path.join(root, "scripts", "run.sh"))
    for step in ("install-deps.sh", "build.sh"):
        write(os.path.join(root, "scripts", step), "#!/bin/sh\nexit 0\n")
    write(os.path.join(root, "build", "tallomir"), PROGRAM)
    return root


def hold_first(s):
    """Display :77 held by an X server (the test's own, unless another one has it)."""
    if not held(FIRST):
        start_reporting(s, "xvfb-%d" % FIRST, ["Xvfb", ":%d" % FIRST, "-displayfd", "{fd}",
                                               "-screen", "0", "640x480x24", "-nolisten", "tcp"])
    check(held(FIRST), ":%d is held" % FIRST)


def run(s, root, **variables):
    out = os.path.join(s.tmp, "program.out")
    if os.path.exists(out):
        os.remove(out)
    env = {k: v for k, v in s.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(variables, TALLOMIR_TEST_OUT=out)
    result = subprocess.run([os.path.join(root, "scripts", "run.sh")], env=env,
                            capture_output=True, text=True, timeout=90)
    given = open(out).read().split() if os.path.exists(out) else []
    return result, given


def takes_a_free_display_and_says_which(s, run_sh):
    root = tree(s, run_sh)
    hold_first(s)
    result, given = run(s, root)
    check(result.returncode == 0, "run.sh ends with the program: %s" % result.stderr.strip())
    m = re.search(r"virtual X display :(\d+) ", result.stdout)
    check(m, "run.sh says which display it took: " + result.stdout.strip())
    number = int(m.group(1))
    check(number != FIRST, "not :%d, which another server holds (took :%d)" % (FIRST, number))
    check(given == [":%d" % number, "served"],
          "the program got :%d with an X server on it: %s" % (number, given))
    wait_for(lambda: not os.path.exists("/tmp/.X11-unix/X%d" % number),
             "run.sh's Xvfb to end with the program")


def tallomir_display_forces_one(s, run_sh):
    root = tree(s, run_sh)
    hold_first(s)
    free = next(n for n in range(300, 400) if not held(n))
    result, given = run(s, root, TALLOMIR_DISPLAY=str(free))
    check(result.returncode == 0 and ":%d " % free in result.stdout,
          "TALLOMIR_DISPLAY=%d gives :%d: %s" % (free, free, result.stdout.strip()))
    check(given == [":%d" % free, "served"], "the program got :%d: %s" % (free, given))

    result, given = run(s, root, TALLOMIR_DISPLAY=":%d" % FIRST)
    check(result.returncode == 1 and ":%d" % FIRST in result.stderr,
          "TALLOMIR_DISPLAY=:%d, held, is refused: %s" % (FIRST, result.stderr.strip()[:200]))
    check(given == [], "and the program did not start")


def main():
    refuse_real_buses("run_display")
    run_cases("run_display", (takes_a_free_display_and_says_which, tallomir_display_forces_one),
              os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
