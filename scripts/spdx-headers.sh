#!/bin/sh

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Gives every file of the project that lacks one its copyright and licence line, as REUSE
# wants it (`reuse lint` checks the whole): a comment at the head of the file where its kind
# has comments, else a FILE.license beside it. Files that already say theirs are left as they
# are, so running it again changes nothing. The committed corpora of the fuzz targets are
# covered by .reuse/dep5; build folders and .git are never looked at.
set -eu
cd "$(dirname "$0")/.."
copyright="The Tallomir developers"
year=2026
# Written in two pieces, so that this script is not taken for a file that says its licence.
tag="SPDX-License""-Identifier:"
groups=$(mktemp -d)
trap 'rm -rf "$groups"' EXIT

# The files as git sees them (tracked and new, not ignored), else every file outside the build
# folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | tr '\0' '\n'
else
    find . -path ./.git -prune -o -path './build*' -prune -o -name __pycache__ -prune -o \
        -name '*.png.tmp' -o -type f -print | sed 's|^\./||'
fi | sort | while IFS= read -r file; do
    [ -f "$file" ] || continue
    case $file in
    LICENSE | LICENSES/* | *.license | .reuse/* | fuzz/corpus/*) continue ;;
    esac
    [ -e "$file.license" ] && continue
    grep -q "$tag" "$file" && continue
    licence=GPL-3.0-or-later
    case $file in
    *.metainfo.xml) licence=CC0-1.0 ;; # AppStream wants its metadata free of conditions
    esac
    # The files that cannot carry a comment, or whose readers would not skip one, get theirs
    # beside them; a few kinds that reuse does not know are named.
    how=auto
    if [ ! -s "$file" ] || ! grep -Iq . "$file"; then
        how=beside
    else
        case $file in
        *.json | */debian/changelog | */debian/copyright | *.1.in | */_tallomir) how=beside ;;
        *.h.in) how=c ;;
        .clang-format | *.supp | *.desktop | */lintian-overrides | .ci/*) how=python ;;
        esac
    fi
    printf '%s\n' "$file" >>"$groups/$licence.$how"
done

annotate() { # LIST LICENCE [reuse annotate options]: every file of the list at once
    list=$1
    licence=$2
    shift 2
    [ -s "$list" ] || return 0
    tr '\n' '\0' <"$list" | xargs -0 reuse annotate --copyright "$copyright" \
        --license "$licence" --year "$year" "$@" >/dev/null 2>&1
}

for licence in GPL-3.0-or-later CC0-1.0; do
    annotate "$groups/$licence.beside" "$licence" --force-dot-license
    annotate "$groups/$licence.c" "$licence" --style c
    annotate "$groups/$licence.python" "$licence" --style python
    annotate "$groups/$licence.auto" "$licence" --skip-unrecognised
    # A kind that reuse did not know: the line goes beside it.
    : >"$groups/$licence.left"
    if [ -s "$groups/$licence.auto" ]; then
        while IFS= read -r file; do
            grep -q "$tag" "$file" || printf '%s\n' "$file" >>"$groups/$licence.left"
        done <"$groups/$licence.auto"
    fi
    annotate "$groups/$licence.left" "$licence" --force-dot-license
done
