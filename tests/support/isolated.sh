#!/bin/sh

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs a command with private session and system D-Bus buses, a temporary home and sanitizer
# settings; ends every process it started. No test may ever reach the machine's own buses.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tallomir-tests.XXXXXX")
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    # A desktop portal that the private session bus started (where one is installed) mounts its
    # documents there: let go of it, or the folder cannot be removed.
    if [ -d "$tmp/runtime/doc" ] && command -v fusermount >/dev/null; then
        fusermount -u -z "$tmp/runtime/doc" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$tmp/home" "$tmp/runtime" "$tmp/config" "$tmp/cache"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/config" \
    XDG_CACHE_HOME="$tmp/cache"

for bus in session system; do
    dbus-daemon --session --nofork --nopidfile --print-address=3 \
        --address="unix:path=$tmp/${bus}_bus" 3>"$tmp/$bus.addr" 2>/dev/null &
    pids="$pids $!"
done
for bus in session system; do
    for _ in $(seq 1 100); do
        [ -s "$tmp/$bus.addr" ] && break
        sleep 0.1
    done
    [ -s "$tmp/$bus.addr" ] || { echo "isolated.sh: no private $bus bus" >&2; exit 1; }
done
# Named by their sockets alone, as a system names its bus: a guid= would tie a client to this
# run of the daemon, and sd-bus rightly refuses a daemon restarted there under such an address.
DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/session_bus"
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$tmp/system_bus"
export DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS
export TALLOMIR_PRIVATE_BUSES=1

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
"$@" || status=$?
exit $status
