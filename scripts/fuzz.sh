#!/bin/sh

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the fuzz targets with clang and libFuzzer (in build-fuzz, or the folder given) and runs
# each over its committed corpus and then for a short while more (TALLOMIR_FUZZ_SECONDS each,
# 5 by default). A crash, a sanitizer report or a broken invariant fails the run: the input is
# kept under the build folder's fuzz-artifacts/ and its path printed. Other arguments go to
# every libFuzzer run (e.g. -runs=10000000 for a long one).
set -eu
cd "$(dirname "$0")/.."
dir=${1:-build-fuzz}
[ $# -gt 0 ] && shift
seconds=${TALLOMIR_FUZZ_SECONDS:-5}
targets="fuzz_time_text fuzz_integer fuzz_command_line fuzz_start_options fuzz_wav_length
fuzz_kernel_files"

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (apt-get install clang)" >&2; exit 1; }
launcher=
command -v ccache >/dev/null && launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALLOMIR_FUZZ=ON -DTALLOMIR_TESTS=OFF $launcher >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fuzz_all

# The sanitizers stop at the first report; the kernel target's fixture goes under /dev/shm where
# there is one (speed), or TMPDIR.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1"
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi

failed=""
for target in $targets; do
    work="$dir/fuzz-corpus/$target"
    artifacts="$dir/fuzz-artifacts/$target"
    mkdir -p "$work" "$artifacts"
    log="$dir/fuzz-artifacts/$target.log"
    # New inputs go to the build folder's corpus (the first folder); the committed one is read.
    if "$dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -dict="fuzz/dict/$target.dict" -artifact_prefix="$artifacts/" "$@" \
        "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
        echo "fuzz.sh: $target: $(grep -m1 '^stat::number_of_executed_units' "$log" |
            sed 's/.*: *//') inputs, $(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)"
    else
        tail -n 40 "$log" >&2
        input=$(ls -t "$artifacts"/* 2>/dev/null | head -1)
        if [ -n "$input" ]; then
            echo "fuzz.sh: $target FAILED on the input $input" >&2
            echo "fuzz.sh: replay it with: $dir/fuzz/$target $input" >&2
        else
            echo "fuzz.sh: $target FAILED (no input kept: see $log)" >&2
        fi
        failed="$failed $target"
    fi
done
if [ -n "$failed" ]; then
    echo "fuzz.sh: failed:$failed" >&2
    exit 1
fi
