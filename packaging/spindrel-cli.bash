# Bash completion for spindrel-cli: its commands, each command's options, a few options'
# values, and the names of the searches in the folder of searches (or in --folder DIR).
# The commands and options are read from the program's own help, so they follow the program.

_spindrel_cli_search_folder() {
    local i
    for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
        if [[ ${COMP_WORDS[i]} == --folder ]]; then
            printf '%s\n' "${COMP_WORDS[i + 1]/#\~/$HOME}"
            return
        fi
    done
    printf '%s\n' "${XDG_DATA_HOME:-$HOME/.local/share}/spindrel"
}

_spindrel_cli_searches() {
    local folder file name
    folder=$(_spindrel_cli_search_folder)
    for file in "$folder"/*.mdb; do
        [[ -f $file ]] || continue
        name=${file##*/}
        name=${name%.mdb}
        [[ ${name,,} == template ]] && continue
        printf '%s\n' "$name"
    done
}

_spindrel_cli() {
    local program=${COMP_WORDS[0]}
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    local command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --folder) ((i++)) ;;
        -*) ;;
        *) command=${COMP_WORDS[i]}; break ;;
        esac
    done

    case $previous in
    --folder) COMPREPLY=($(compgen -d -- "$current")); return ;;
    -f | --format) COMPREPLY=($(compgen -W "text csv json html" -- "$current")); return ;;
    --order) COMPREPLY=($(compgen -W "asc desc" -- "$current")); return ;;
    esac
    # Any other option that takes a value (its help shows "--option VALUE") gets no completion.
    if [[ $previous == -?* ]] &&
        "$program" ${command:+"$command"} --help 2>/dev/null |
        grep -qE -- "(^|[ ,])$previous [A-Z]"; then
        return
    fi

    local IFS=$'\n'
    if [[ -z $command ]]; then
        if [[ $current == -* ]]; then
            COMPREPLY=($(compgen -W "$("$program" --help 2>/dev/null |
                grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z-]*' | tr -d ' ,' | sort -u)" -- "$current"))
        else
            COMPREPLY=($(compgen -W "$("$program" --help 2>/dev/null |
                sed -n '/^Commands:$/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p')" -- "$current"))
        fi
        return
    fi
    if [[ $current == -* ]]; then
        COMPREPLY=($(compgen -W "$("$program" "$command" --help 2>/dev/null |
            sed -n '/^Options:$/,$p' |
            grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z-]*' | tr -d ' ,' | sort -u)" -- "$current"))
        return
    fi
    case $command in
    run | report | retry | set | show)
        COMPREPLY=($(compgen -W "$(_spindrel_cli_searches)" -- "$current"))
        ;;
    esac
}

complete -F _spindrel_cli spindrel-cli
