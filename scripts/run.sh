#!/bin/sh
# Installs what Tallomir needs, builds it and starts it.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
scripts/build.sh build -DTALLOMIR_TESTS=OFF

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    display=:${TALLOMIR_DISPLAY:-77}
    echo "No display found: starting Tallomir on the virtual X display $display (Xvfb); look at it with: DISPLAY=$display import -window root shot.png"
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null' EXIT INT TERM
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        [ -e "/tmp/.X11-unix/X${display#:}" ] && break
        sleep 0.3
    done
    DISPLAY=$display ./build/tallomir
else
    exec ./build/tallomir
fi
