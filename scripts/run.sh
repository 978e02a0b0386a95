#!/bin/sh

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs what Tallomir needs, builds it and starts it.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
scripts/build.sh build -DTALLOMIR_TESTS=OFF

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec ./build/tallomir
fi

# No display: a virtual one (Xvfb) on a number that no other X server holds, :77 or the next
# free one after it; TALLOMIR_DISPLAY=N asks for :N alone.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tallomir-run.XXXXXX")
xvfb=""
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

held() {
    [ -e "/tmp/.X11-unix/X$1" ] || [ -e "/tmp/.X$1-lock" ]
}

# Starts Xvfb on :$1; true once it serves the display, false when it cannot have it.
start_xvfb() {
    rm -f "$tmp/ready"
    mkfifo "$tmp/ready"
    # Xvfb writes the number to the pipe once it is ready; a server that gives up closes it.
    Xvfb ":$1" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/ready" \
        >"$tmp/xvfb.log" 2>&1 &
    xvfb=$!
    if [ "$(timeout 20 head -n 1 "$tmp/ready" || true)" = "$1" ]; then
        return 0
    fi
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
    return 1
}

if [ -n "${TALLOMIR_DISPLAY:-}" ]; then
    number=${TALLOMIR_DISPLAY#:}
    case $number in
    '' | *[!0-9]*)
        echo "run.sh: TALLOMIR_DISPLAY must be a display number such as 77, not \"$TALLOMIR_DISPLAY\"" >&2
        exit 2
        ;;
    esac
    if held "$number" || ! start_xvfb "$number"; then
        echo "run.sh: cannot start Xvfb on the display :$number (TALLOMIR_DISPLAY): another X server holds it, or see:" >&2
        cat "$tmp/xvfb.log" >&2 2>/dev/null || true
        exit 1
    fi
else
    number=77
    while held "$number" || ! start_xvfb "$number"; do
        number=$((number + 1))
        if [ "$number" -ge 177 ]; then
            echo "run.sh: found no X display from :77 to :176 on which Xvfb would start" >&2
            cat "$tmp/xvfb.log" >&2 2>/dev/null || true
            exit 1
        fi
    done
fi

echo "No display found: starting Tallomir on the virtual X display :$number (Xvfb); look at it with: DISPLAY=:$number import -window root shot.png"
DISPLAY=:$number ./build/tallomir
