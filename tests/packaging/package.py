#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The Debian package as the README builds it (Release, no tests, cpack -G DEB), checked as
Debian would check it: lintian shows no error and no warning (the one override it carries
aside); unpacked into a temporary folder it holds the manual page, which renders without a
warning, the completions, which work in bash and compile in zsh, the copyright and changelog,
and the icon under the application's id. Inside the throwaway Debian tree of test-trixie.sh
(marked by /etc/tallomir-test-tree) the package is also installed and removed with apt-get;
never elsewhere.

    package.py SOURCE-DIR BUILD-DIR [COMPILER-LAUNCHER]
"""
import glob
import os
import subprocess
import sys
import tempfile

TEST_TREE = "/etc/tallomir-test-tree"
APP_ID = "io.github.tallomir.tallomir"
failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, **kw)


def build(source, build_dir, launcher):
    configure = ["cmake", "-S", source, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                 "-DTALLOMIR_TESTS=OFF"]
    if launcher:
        configure.append("-DCMAKE_CXX_COMPILER_LAUNCHER=" + launcher)
    for argv in (configure, ["cmake", "--build", build_dir, "-j2"]):
        done = run(argv)
        if done.returncode != 0:
            sys.exit("%s failed:\n%s%s" % (" ".join(argv), done.stdout[-4000:], done.stderr))
    for old in glob.glob(os.path.join(build_dir, "tallomir_*.deb")):
        os.remove(old)
    done = run(["cpack", "-G", "DEB"], cwd=build_dir)
    debs = glob.glob(os.path.join(build_dir, "tallomir_*.deb"))
    if done.returncode != 0 or len(debs) != 1:
        sys.exit("cpack failed:\n%s%s" % (done.stdout, done.stderr))
    return debs[0]


def lintian(deb):
    done = run(["lintian", "--fail-on", "error,warning", "--display-level", ">=warning", deb])
    shown = [line for line in done.stdout.splitlines() if line.strip()]
    ok = done.returncode == 0 and not shown
    check(ok, "lintian shows no error and no warning%s%s" % (
        "".join("\n  " + line for line in shown), "" if ok else "\n" + done.stderr))


def bash_completion(script, words, folder=None):
    """What the completion offers for the command line `words`, the last one being typed."""
    program = ('source /usr/share/bash-completion/bash_completion; source "$1"; shift; '
               'COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; '
               'COMP_POINT=${#COMP_LINE}; _tallomir; printf "%s\\n" "${COMPREPLY[@]}"')
    done = run(["bash", "-c", program, "bash", script, "tallomir", *words], cwd=folder)
    return sorted(line for line in done.stdout.splitlines() if line)


def completions(root, tmp):
    bash = os.path.join(root, "usr/share/bash-completion/completions/tallomir")
    zsh = os.path.join(root, "usr/share/zsh/vendor-completions/_tallomir")
    check(os.path.isfile(bash) and os.path.isfile(zsh), "both completions are installed")
    folder = os.path.join(tmp, "sounds")
    os.makedirs(os.path.join(folder, "más"))
    for name in ("aviso.wav", "FIN.WAV", "notas.txt"):
        open(os.path.join(folder, name), "w").close()
    interfaces = sorted(os.listdir("/sys/class/net"))
    # the words typed, the folder, what is offered
    cases = [
        ("an option by its start", ["--ti"], None, ["--tiempo"]),
        ("every option", ["--"], None,
         sorted(["--tiempo", "--colgar", "--wav", "--apagar", "--reiniciar", "--suspender",
                 "--hibernar", "--cuando-acabe", "--a-las", "--inactividad", "--red", "--empezar",
                 "--detener", "--estado", "--help", "--version"])),
        ("a few times", ["--tiempo", ""], None, ["0:30:0", "1:0:0", "2:0:0"]),
        ("times after a colon", ["--tiempo", "1:"], None, ["0:0"]),
        ("WAV files and folders", ["--wav", ""], folder, ["FIN.WAV", "aviso.wav", "más"]),
        ("the interfaces", ["--red", ""], None, interfaces),
        ("nothing to offer for inactivity", ["--inactividad", ""], None, []),
        ("nothing to offer for a time of day", ["--a-las", ""], None, []),
    ]
    for name, words, where, wanted in cases:
        got = bash_completion(bash, words, where)
        check(got == wanted, "bash: %s: %s" % (name, got if got != wanted else "as wanted"))
    check(run(["zsh", "-n", zsh]).returncode == 0, "zsh reads its completion")
    compiled = os.path.join(tmp, "_tallomir.zwc")
    done = run(["zsh", "-c", 'zcompile "$1" "$2"', "zsh", compiled, zsh])
    check(done.returncode == 0 and os.path.isfile(compiled),
          "zsh compiles its completion " + done.stderr)


def contents(root, tmp):
    doc = os.path.join(root, "usr/share/doc/tallomir")
    with open(os.path.join(doc, "copyright")) as f:
        copyright = f.read()
    check(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                               "copyright-format/1.0/") and "License: GPL-3+" in copyright,
          "the copyright file is machine-readable, GPL-3+")
    done = run(["sh", "-c", 'gzip -dc "$1" | dpkg-parsechangelog -l - -S Version', "sh",
                os.path.join(doc, "changelog.gz")])
    check(done.stdout.strip() == "2.0.0", "the changelog's last release is 2.0.0 " + done.stderr)

    page = os.path.join(root, "usr/share/man/man1/tallomir.1.gz")
    plain = {k: v for k, v in os.environ.items() if k != "MAN_KEEP_FORMATTING"}
    done = run(["man", "--warnings", "-l", page], env=dict(plain, MANWIDTH="80"))
    check(done.returncode == 0 and not done.stderr.strip() and "ESTADO DE SALIDA" in done.stdout
          and "--inactividad" in done.stdout,
          "the manual page renders without a warning " + done.stderr)

    icons = os.path.join(root, "usr/share/icons/hicolor")
    for size in ("16x16", "32x32", "48x48", "256x256"):
        named = os.path.join(icons, size, "apps", APP_ID + ".png")
        old = os.path.join(icons, size, "apps", "tallomir.png")
        check(os.path.isfile(named) and not os.path.islink(named)
              and os.readlink(old) == APP_ID + ".png",
              "the %s icon is named by the id, the old name links to it" % size)
    with open(os.path.join(root, "usr/share/applications", APP_ID + ".desktop")) as f:
        check("\nIcon=%s\n" % APP_ID in f.read(), "the launcher names the icon by the id")


def install_and_remove(deb):
    """In the throwaway Debian tree alone: apt-get installs and removes the package."""
    done = run(["apt-get", "install", "-y", "--no-install-recommends", os.path.abspath(deb)],
               env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    check(done.returncode == 0, "apt-get installs the package " + done.stderr[-2000:])
    if done.returncode != 0:
        return
    shown = run(["man", "-w", "tallomir"]).stdout.strip()
    check(shown == "/usr/share/man/man1/tallomir.1.gz", "man finds the page: " + shown)
    check(run(["tallomir", "--version"]).returncode == 0, "the installed program answers")
    done = run(["apt-get", "remove", "-y", "tallomir"],
               env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    check(done.returncode == 0 and not os.path.exists("/usr/bin/tallomir"),
          "apt-get removes the package " + done.stderr[-2000:])


def main():
    source, build_dir = sys.argv[1], sys.argv[2]
    launcher = sys.argv[3] if len(sys.argv) > 3 else ""
    deb = build(source, build_dir, launcher)
    print("packed:", deb, flush=True)
    lintian(deb)
    with tempfile.TemporaryDirectory(prefix="tallomir-package-") as tmp:
        root = os.path.join(tmp, "root")
        done = run(["dpkg-deb", "-x", deb, root])
        check(done.returncode == 0, "dpkg-deb unpacks the package " + done.stderr)
        contents(root, tmp)
        completions(root, tmp)
    if os.path.exists(TEST_TREE):
        install_and_remove(deb)
    else:
        print("(outside the test tree: the package is not installed)", flush=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
