# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# shellcheck shell=sh
# The locks and bounds of scripts/test-trixie.sh, sourced by it (POSIX sh). Several runs may go
# on side by side on one machine, each on an overlay of a cached tree; none may take away what
# another one uses.
#
# In the cache folder:
#   .lock         one maker of a tree at a time (tests/e2e/container.py takes it too); the
#                 half-made trees (.making-*) of a maker that was killed are cleared under it
#   .NAME.lock    beside the tree NAME: shared by every run that uses the tree (its overlay's
#                 lower layer), exclusive while the tree is deleted. Never removed itself: a
#                 run that waits on it must find the same file that the next one locks.
# In the folder of runs ($TMPDIR or /var/tmp), each run's folder tallomir-SUITE.XXXXXX holds
# .lock, held by the run and inherited by every process it starts: a folder whose lock can be
# taken belongs to no live run, and is cleared. The lock file gets its name only once it is
# held, so a folder that is being made is never taken for a dead one.
#
# The lock descriptors: 9 the cache's .lock, 8 the tree's lock, 7 the run's lock.
# Needs $suite (the Debian release of the trees).
# shellcheck disable=SC2154

# The one line that says what stalled: the step and its bound.
stalled() {
    echo "test-trixie: stalled: $1 did not end within its bound of $2 s" >&2
}

# bounded STEP BOUND COMMAND...: runs the command (and its children) for at most BOUND seconds;
# names the step when that passed. Returns the command's status (124 or 137 when it stalled).
# timeout(1) puts the command in a process group of its own, where a Ctrl+C does not reach it:
# the script's trap (interrupted) ends it.
bounded() {
    bounded_step=$1 bounded_bound=$2
    shift 2
    bounded_status=0
    timeout --kill-after=30 "$bounded_bound" "$@" &
    bounded_pid=$!
    wait "$bounded_pid" || bounded_status=$?
    bounded_pid=
    if [ "$bounded_status" -eq 124 ] || [ "$bounded_status" -eq 137 ]; then
        stalled "$bounded_step" "$bounded_bound"
    fi
    return "$bounded_status"
}

# The trap of INT and TERM: the bounded step that runs ends with the script.
interrupted() {
    [ -z "${bounded_pid:-}" ] || kill -TERM "$bounded_pid" 2>/dev/null || true
    exit 130
}

# The lock file of a tree, beside it.
tree_lock() {
    echo "$(dirname "$1")/.$(basename "$1").lock"
}

# hold_tree TREE BOUND: holds the tree's lock shared (descriptor 8) for the rest of the run, so
# that no other run deletes it meanwhile; waits at most BOUND seconds for a run that deletes it.
hold_tree() {
    exec 8>"$(tree_lock "$1")"
    flock --shared --wait "$2" 8 || {
        stalled "the wait for another run to let go of $1 (it deletes it)" "$2"
        return 1
    }
}

# lock_makers CACHE BOUND: holds the cache's lock (descriptor 9): one maker of a tree at a time.
# Waits at most BOUND seconds for another maker.
lock_makers() {
    exec 9>"$1/.lock"
    flock --wait "$2" 9 || {
        stalled "the wait for another run's making of a tree in $1 (its .lock)" "$2"
        return 1
    }
}

# clear_half_made CACHE: removes the half-made trees of makers that were killed. Only under the
# cache's lock.
clear_half_made() {
    for stale in "$1"/.making-*; do
        [ -e "$stale" ] && rm -rf --one-file-system "$stale"
    done
    return 0
}

# clear_old_trees CACHE KEEP: removes the trees of the suite other than KEEP that no run uses
# (made for another install-deps.sh). A tree in use stays, for a later run to remove.
clear_old_trees() {
    for old in "$1/$suite-tests-"*; do
        if [ ! -d "$old" ] || [ "$old" = "$2" ]; then
            continue
        fi
        if flock --exclusive --nonblock "$(tree_lock "$old")" rm -rf --one-file-system "$old"; then
            echo "test-trixie: removed $old, made for another install-deps.sh"
        fi
    done
    return 0
}

# make_run FOLDER: makes this run's folder in FOLDER and holds its lock (descriptor 7); sets run.
make_run() {
    run=$(mktemp -d "$1/tallomir-$suite.XXXXXX")
    exec 7>"$run/.lock.new"
    flock --exclusive 7
    mv "$run/.lock.new" "$run/.lock"
}

# clear_dead_runs FOLDER: removes the run folders in FOLDER that no live run holds: those of
# runs that were killed mid-way, each with a whole build.
clear_dead_runs() {
    for dead in "$1/tallomir-$suite."*; do
        [ -e "$dead/.lock" ] || continue
        if flock --exclusive --nonblock "$dead/.lock" rm -rf --one-file-system "$dead"; then
            echo "test-trixie: removed $dead, left by a run that was killed"
        fi
    done
    return 0
}
