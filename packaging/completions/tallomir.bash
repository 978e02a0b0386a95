# SPDX-FileCopyrightText: 2026 The Tallomir developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Completion of tallomir's options for bash.

_tallomir() {
    local cur prev words cword
    _init_completion -n : || return

    case $prev in
    --tiempo)
        COMPREPLY=($(compgen -W '0:30:0 1:0:0 2:0:0' -- "$cur"))
        __ltrim_colon_completions "$cur"
        return
        ;;
    --wav)
        _filedir '@(wav|WAV)'
        return
        ;;
    --red)
        # The names as they are: an interface's name is never expanded as shell words.
        local path name
        COMPREPLY=()
        for path in /sys/class/net/*; do
            name=${path##*/}
            [[ -e $path && $name == "$cur"* ]] || continue
            printf -v name '%q' "$name"
            COMPREPLY+=("$name")
        done
        return
        ;;
    --cuando-acabe)
        # The user's running programs by their names, as they are.
        local name
        COMPREPLY=()
        while IFS= read -r name; do
            [[ $name == "$cur"* ]] || continue
            printf -v name '%q' "$name"
            COMPREPLY+=("$name")
        done < <(ps -u "$(id -u)" -o comm= 2>/dev/null | sort -u)
        return
        ;;
    --inactividad | --a-las)
        return
        ;;
    esac

    COMPREPLY=($(compgen -W '--tiempo --colgar --wav --apagar --reiniciar --suspender --hibernar
        --cuando-acabe --a-las --inactividad --red --empezar --detener --estado --help --version' \
        -- "$cur"))
} &&
    complete -F _tallomir tallomir
