#!/bin/sh
# Runs the README's test command (scripts/test.sh) on Debian 13 "trixie", then e2e_systemd for
# that build against a booted trixie container. CI runs it after the test command on this
# machine. Needs root.
#
# - The trixie tree is made once per machine with debootstrap, from the Debian mirror of the apt
#   sources, with the packages of `scripts/install-deps.sh test` installed, and kept in
#   /var/cache/tallomir-tests (or $TALLOMIR_TEST_CACHE) under a name that carries a digest of
#   install-deps.sh: other packages, another tree. It is made under a lock in a temporary folder
#   and renamed into place when complete.
# - Each run works on a throwaway overlay of that tree, with a copy of the source tree in /src
#   and its own build folder there (/src/build-tests), never the one of this machine.
# - The test command runs chrooted in new PID, network (loopback alone), IPC and UTS namespaces,
#   with its own /proc, /tmp, /run and /dev/shm: no process of it outlives it, and neither its
#   X displays nor its buses meet this machine's. Inside, e2e_systemd skips (a container booted
#   from a chroot cannot be reached); it runs here next, from this machine, on the trixie build
#   and a trixie container (TALLOMIR_BUILD_ROOT), and must pass, not skip.
# - Every mount is made in a mount namespace of this script's own, so none outlives it.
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
    debootstrap --variant=minbase "$suite" "$work/tree" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -n 30 "$work/debootstrap.log" >&2; rm -rf --one-file-system "$work"; return 1; }
    # No service of a package starts inside the tree while packages are installed.
    printf '#!/bin/sh\nexit 101\n' >"$work/tree/usr/sbin/policy-rc.d"
    chmod 755 "$work/tree/usr/sbin/policy-rc.d"
    cp scripts/install-deps.sh "$work/tree/root/install-deps.sh"
    status=0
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
    mv "$work/tree" "$tree"
    rm -rf --one-file-system "$work"
    # Trees made for another install-deps.sh are of no more use.
    for old in "$cache/$suite-tests-"*; do
        [ "$old" = "$tree" ] || rm -rf --one-file-system "$old"
    done
    echo "test-trixie: the tree was made in $(($(date +%s) - made)) s"
}

mkdir -p "$cache"
if [ ! -e "$tree/etc/tallomir-test-tree" ]; then
    exec 9>"$cache/.lock" # the lock of tests/e2e/container.py: one maker at a time
    flock 9
    if [ ! -e "$tree/etc/tallomir-test-tree" ]; then
        for stale in "$cache"/.making-*; do
            [ -e "$stale" ] && rm -rf --one-file-system "$stale" # left by a maker that was killed
        done
        make_tree
    fi
    exec 9>&-
fi

run=$(mktemp -d "${TMPDIR:-/var/tmp}/tallomir-$suite.XXXXXX")
root="$run/root"
cleanup() {
    umount -R "$root" 2>/dev/null || true
    rm -rf --one-file-system "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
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
TALLOMIR_BUILD_ROOT="$root" tests/support/isolated.sh /usr/bin/python3 tests/e2e/e2e_systemd.py \
    "$root/src/build-tests" || systemd_status=$?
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
[ $status -eq 0 ] || [ "$failed" -gt 0 ] || failed=1 # the command failed before its tests
echo "test-trixie: done in $(elapsed) s"
echo "$suite: $passed passed, $failed failed, $skipped skipped"
[ $status -eq 0 ] && [ $systemd_status -eq 0 ]
