#!/bin/sh

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# `reuse lint` on the project's files as git sees them (tracked and new, not ignored), or, in a
# copy without git (the Debian 13 tree of test-trixie.sh), on every file outside the build
# folders: a copy of them in a temporary folder, so that no build output is taken for a source.
#
#     reuse_lint.sh SOURCE-DIR
set -eu
cd "$1"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tallomir-reuse.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard
else
    # What .gitignore leaves out: the build folders, Python's caches of the tests' modules.
    find . -path ./.git -prune -o -path './build*' -prune -o -name __pycache__ -prune -o \
        -name '*.png.tmp' -o -type f -print0
fi | xargs -0 -r cp --parents -P -t "$tmp"
cd "$tmp"
exec reuse lint
