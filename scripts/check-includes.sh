#!/bin/sh

# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Fails when an include of src/ goes against the direction of the folders (README, Layout):
#   base                    includes nothing of the project but base;
#   platform                base and platform (the interfaces, never their Linux rooms);
#   platform/linux/ROOM     base, platform and its own room; systembus may also include kernel
#                           (the dial-up hang-up reads pppd's pid files), no other room another;
#   countdown, monitor,     base, platform (the interfaces) and their own folder, never each
#   actions                 other; window only from their *Form.cpp, the window's own parts;
#   window                  base, platform, the feature folders and its own, never a Linux room
#                           nor program;
#   program                 everything (main.cpp picks the Linux implementations).
set -eu
cd "$(dirname "$0")/.."

# Whether file $1 (under src/) may include the project header $2 (as written, e.g. base/Ansi.h).
allowed() {
    from=$(dirname "${1#src/}")
    to=$(dirname "$2")
    case "$from" in
    base) [ "$to" = base ] ;;
    platform) [ "$to" = base ] || [ "$to" = platform ] ;;
    platform/linux/*)
        room=${from#platform/linux/}
        case "$to" in
        base | platform | "$from") true ;;
        platform/linux/kernel) [ "$room" = systembus ] ;;
        *) false ;;
        esac
        ;;
    countdown | monitor | actions)
        case "$to" in
        base | platform | "$from") true ;;
        window) case "$1" in *Form.cpp) true ;; *) false ;; esac ;;
        *) false ;;
        esac
        ;;
    window)
        case "$to" in
        platform/linux/* | program) false ;;
        *) true ;;
        esac
        ;;
    program) true ;;
    *)
        echo "check-includes: $1: folder $from has no place in the rule; add it here" >&2
        false
        ;;
    esac
}

pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](base|platform|countdown|monitor|actions|window|program)/'
bad=0
checked=0
list=$(grep -rnE "$pattern" src --include='*.h' --include='*.cpp' --include='*.in' | sort)
while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    header=$(printf '%s\n' "${rest#*:}" | sed -E 's/^[^"<]*["<]([^">]*)[">].*/\1/')
    checked=$((checked + 1))
    if ! allowed "$file" "$header"; then
        echo "$file:$line: includes $header, against the direction of the folders" >&2
        bad=$((bad + 1))
    fi
done <<EOF
$list
EOF

if [ "$bad" -gt 0 ]; then
    echo "check-includes: $bad of $checked includes go against the direction (see the rule above)" >&2
    exit 1
fi
echo "check-includes: $checked includes go one way"
