#!/bin/sh

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs what Tallomir and its tests need, checks the format, the includes' direction and the
# functions' length, builds with AddressSanitizer, UndefinedBehaviorSanitizer and warnings as
# errors, and runs every test on private D-Bus buses; then builds the fuzz targets with clang
# and gives each a short run (scripts/fuzz.sh). Fails when either fails.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/check-format.sh
scripts/check-includes.sh
scripts/check-function-length.py
scripts/build.sh build-tests -DTALLOMIR_SANITIZE=ON -DTALLOMIR_STRICT=ON -DCMAKE_BUILD_TYPE=Debug
status=0
tests/support/isolated.sh ctest --test-dir build-tests --output-on-failure -j 2 "$@" || status=$?
tests/support/isolated.sh scripts/fuzz.sh build-fuzz || status=$((status ? status : 1))
exit "$status"
