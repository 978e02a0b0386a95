#!/bin/sh

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Fails when a C++ file of the project is not as the project's .clang-format lays it out.
set -eu
cd "$(dirname "$0")/.."
files=$(find src tests bench tools fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
clang-format --dry-run --Werror $files
echo "check-format: $(echo "$files" | wc -l) files formatted"
