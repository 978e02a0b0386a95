#!/bin/sh

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs the README's test command (scripts/test.sh) on Debian 13 "trixie", then e2e_systemd for
# that build against a booted trixie container. CI runs it after the test command on this
# machine. Needs root.
#
# - The trixie tree is made once per machine with debootstrap, from the Debian mirror of the apt
#   sources, with the packages of `scripts/install-deps.sh test` installed, and kept in
#   /var/cache/tallomir-tests (or $TALLOMIR_TEST_CACHE) under a name that carries a digest of
#   install-deps.sh: other packages, another tree. It is made under a lock in a temporary folder
#   and renamed into place when complete. Each run holds its tree's lock shared while it uses it;
#   trees of another digest are removed only when no run holds them (scripts/trixie-locks.sh).
# - Each run works on a throwaway overlay of that tree, with a copy of the source tree in /src
#   and its own build folder there (/src/build-tests), never the one of this machine.
# - The test command runs chrooted in new PID, network (loopback alone), IPC and UTS namespaces,
#   with its own /proc, /tmp, /run and /dev/shm: no process of it outlives it, and neither its
#   X displays nor its buses meet this machine's. Inside, e2e_systemd skips (a container booted
#   from a chroot cannot be reached); it runs here next, from this machine, on the trixie build
#   and a trixie container (TALLOMIR_BUILD_ROOT), and must pass, not skip.
# - Every mount is made in a mount namespace of this script's own, so none outlives it. The run's
#   folder holds a lock as long as any process of the run lives; a later run removes the folders
#   of runs that were killed (a whole build each).
# - Each step that waits on something outside is bounded: when one stalls, one line names it
#   and its bound, and the run fails.
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
suite=trixie
path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

if [ "$(id -u)" -ne 0 ]; then
    echo "test-trixie: needs root (debootstrap, chroot, mounts, systemd-nspawn)" >&2
    exit 1
fi
if [ -z "${TALLOMIR_TRIXIE_NS:-}" ]; then
    # What this machine needs to make the tree and run e2e_systemd (the host side).
    scripts/install-deps.sh test
    TALLOMIR_TRIXIE_NS=1 exec unshare --mount --propagation private "$0" "$@"
fi

# Bounds in seconds: a few times what each step takes on a 2-core machine that other builds
# share, so that a stall is named well within CI's 90 minutes for the whole of .ci/run.
debootstrap_bound=600 # usually 3 to 5 minutes
install_bound=1500    # the test packages into the tree: usually 10 to 15 minutes
# Another run's making of a tree, waited for rather than repeated.
make_wait_bound=$((debootstrap_bound + install_bound + 120))
hold_bound=300     # another run's removal of a tree
systemd_bound=1200 # e2e_systemd from here (its container's tree, three boots): CTest's bound

# shellcheck source=scripts/trixie-locks.sh
. scripts/trixie-locks.sh
trap interrupted INT TERM
elapsed() { echo $(($(date +%s) - started)); }
started=$(date +%s)
cache=${TALLOMIR_TEST_CACHE:-/var/cache/tallomir-tests}
mirror=$(cd tests/e2e && /usr/bin/python3 -c 'import container; print(container.debian_mirror())')
digest=$(sha256sum scripts/install-deps.sh | cut -c1-12)
tree="$cache/$suite-tests-$digest"

make_tree() {
    work=$(mktemp -d "$cache/.making-$suite-tests.XXXXXX")
    echo "test-trixie: making the $suite tree (once per machine) from $mirror into $tree"
    made=$(date +%s)
    # A step that stalls says so on the last line of its log's tail.
    bounded debootstrap "$debootstrap_bound" debootstrap --variant=minbase "$suite" \
        "$work/tree" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -n 30 "$work/debootstrap.log" >&2; rm -rf --one-file-system "$work"; return 1; }
    # No service of a package starts inside the tree while packages are installed.
    printf '#!/bin/sh\nexit 101\n' >"$work/tree/usr/sbin/policy-rc.d"
    chmod 755 "$work/tree/usr/sbin/policy-rc.d"
    cp scripts/install-deps.sh "$work/tree/root/install-deps.sh"
    status=0
    # shellcheck disable=SC2016 # the tree and the PATH go in as arguments
    bounded "the install of the test packages into the tree" "$install_bound" \
        unshare --mount --propagation private sh -c '
        set -e
        mount -t proc proc "$1/proc"
        mount --rbind /dev "$1/dev"
        mount --rbind /sys "$1/sys"
        exec chroot "$1" /usr/bin/env -i PATH="$2" HOME=/root LANG=C.UTF-8 \
            sh /root/install-deps.sh test' sh "$work/tree" "$path" >"$work/install.log" 2>&1 ||
        status=$?
    if [ $status -ne 0 ]; then
        tail -n 30 "$work/install.log" >&2
        rm -rf --one-file-system "$work"
        return 1
    fi
    rm -f "$work/tree/root/install-deps.sh" "$work/tree/var/cache/apt/archives/"*.deb
    echo "$suite $digest" >"$work/tree/etc/tallomir-test-tree"
    # What a removal that was killed half-way left (this run holds the tree's lock: nobody uses it).
    [ ! -e "$tree" ] || rm -rf --one-file-system "$tree"
    mv "$work/tree" "$tree"
    rm -rf --one-file-system "$work"
    echo "test-trixie: the tree was made in $(($(date +%s) - made)) s"
}

mkdir -p "$cache"
hold_tree "$tree" "$hold_bound" # until this run ends: its overlay's lower layer
if [ ! -e "$tree/etc/tallomir-test-tree" ]; then
    lock_makers "$cache" "$make_wait_bound"
    if [ ! -e "$tree/etc/tallomir-test-tree" ]; then
        clear_half_made "$cache"
        make_tree
    fi
    exec 9>&-
fi
# Trees made for another install-deps.sh are of no more use, once no run uses them.
clear_old_trees "$cache" "$tree"

runs=${TMPDIR:-/var/tmp}
clear_dead_runs "$runs"
make_run "$runs"
root="$run/root"
cleanup() {
    umount -R "$root" 2>/dev/null || true
    rm -rf --one-file-system "$run"
}
trap cleanup EXIT
mkdir "$run/upper" "$run/work" "$root"
mount -t overlay overlay -o "lowerdir=$tree,upperdir=$run/upper,workdir=$run/work" "$root"

# The source tree as git sees it (tracked and new files, not the ignored build folders).
mkdir "$root/src"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$src" ls-files -z --cached --others --exclude-standard |
        tar --null --ignore-failed-read -T - -cf - | tar -xf - -C "$root/src"
else
    tar --exclude='./build*' -cf - . | tar -xf - -C "$root/src"
fi

echo "test-trixie: scripts/test.sh on $(sed -n 's/^PRETTY_NAME="\(.*\)"$/\1/p' "$root/etc/os-release")"
# PID 1 of the namespace stays outside the chroot (as a machine's init is outside a chroot),
# and every process of the run ends with it.
{
    status=0
    # shellcheck disable=SC2016 # the root, the PATH and CI go in as arguments
    unshare --pid --net --ipc --uts --fork --kill-child --mount --propagation private sh -c '
        set -e
        ip link set lo up
        mount -t proc proc "$1/proc"
        mount --rbind /sys "$1/sys"
        mount --rbind /dev "$1/dev"
        mount -t tmpfs -o mode=1777 tmpfs "$1/dev/shm"
        mount -t tmpfs -o mode=1777 tmpfs "$1/tmp"
        mount -t tmpfs -o mode=755 tmpfs "$1/run"
        hostname tallomir-trixie
        chroot "$1" /usr/bin/env -i PATH="$2" HOME=/root LANG=C.UTF-8 TERM=dumb CI="$3" \
            sh -c "cd /src && ./scripts/test.sh"' sh "$root" "$path" "${CI:-}" </dev/null ||
        status=$?
    echo $status >"$run/status"
} 2>&1 | tee "$run/test.log"
status=$(cat "$run/status")
echo "test-trixie: scripts/test.sh on $suite ended with $status ($(elapsed) s so far)"

echo "test-trixie: e2e_systemd for the $suite build, in a $suite container booted from here"
systemd_status=0
bounded "e2e_systemd from here" "$systemd_bound" env TALLOMIR_BUILD_ROOT="$root" \
    tests/support/isolated.sh /usr/bin/python3 tests/e2e/e2e_systemd.py "$root/src/build-tests" ||
    systemd_status=$?
if [ $systemd_status -eq 77 ]; then
    echo "test-trixie: e2e_systemd was skipped, and must run here" >&2
fi

# One closing line for the whole: ctest's count inside, and e2e_systemd from here.
total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$run/test.log" | tail -n 1)
failed=$(sed -n 's/.* \([0-9]*\) tests failed out of [0-9]*$/\1/p' "$run/test.log" | tail -n 1)
skipped=$(grep -c '(Skipped)$' "$run/test.log" || true)
total=${total:-0} failed=${failed:-0}
passed=$((total - failed - skipped))
if [ $systemd_status -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
[ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1 # the command failed before its tests
echo "test-trixie: done in $(elapsed) s"
echo "$suite: $passed passed, $failed failed, $skipped skipped"
[ "$status" -eq 0 ] && [ "$systemd_status" -eq 0 ]
