#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The program's --help, its manual page and its two completions name the same options (with
the same value after those that take one), and the page lists the exit codes that --help names.

    options_agree.py PATH-TO-TALLOMIR PACKAGING-DIR
"""
import os
import re
import subprocess
import sys


def from_help(program):
    text = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=30,
                          check=True).stdout
    options = dict(re.findall(r"^  --([a-z-]+)(?: (\S+))?", text, re.MULTILINE))
    codes = re.search(r"^C\u00f3digos de salida:(.*)$", text, re.MULTILINE).group(1)
    return options, set(re.findall(r"(?:^ *|; )(\d+) ", codes))


def from_page(path):
    with open(path, encoding="utf-8") as f:
        page = f.read()
    sections = dict(re.findall(r"^\.SH (.+?)\n(.*?)(?=^\.SH |\Z)", page, re.MULTILINE | re.S))
    options = {name: value for name, value in re.findall(
        r'^\.TP\n\.BI? \\-\\-([a-z\\-]+)(?: " ([^"]+)")?$', sections["OPCIONES"], re.MULTILINE)}
    options = {name.replace("\\-", "-"): value for name, value in options.items()}
    codes = set(re.findall(r"^\.TP\n\.B (\d+)$", sections["ESTADO DE SALIDA"], re.MULTILINE))
    return options, codes


def from_bash(path):
    with open(path) as f:
        text = f.read()
    words = re.search(r"compgen -W '(--[^']*)'", text).group(1)
    return set(re.findall(r"--([a-z-]+)", words))


def from_zsh(path):
    with open(path) as f:
        return set(re.findall(r"^  '\([^)]*\)--([a-z-]+)\[", f.read(), re.MULTILINE))


def main():
    program, packaging = sys.argv[1], sys.argv[2]
    helped, help_codes = from_help(program)
    paged, page_codes = from_page(os.path.join(packaging, "man", "tallomir.1.in"))
    found = [
        ("the manual page's options", paged == {k: v or "" for k, v in helped.items()},
         sorted(paged.items())),
        ("the manual page's exit codes", page_codes == help_codes, sorted(page_codes)),
        ("bash's options", from_bash(os.path.join(packaging, "completions", "tallomir.bash"))
         == set(helped), None),
        ("zsh's options", from_zsh(os.path.join(packaging, "completions", "_tallomir"))
         == set(helped), None),
    ]
    print("--help:", sorted(helped.items()), "exit codes", sorted(help_codes))
    failed = False
    for what, ok, shown in found:
        print("%s: %s as --help%s" % ("ok" if ok else "FAIL", what,
                                       "" if ok or shown is None else ": %s" % shown))
        failed |= not ok
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
