# bash completion for krz

# The catalogued volumes' names, of the catalogue that --db names on the line.
_krz_volumes()
{
    local db=() i
    for ((i = 1; i < ${#words[@]} - 1; i++)); do
        [[ ${words[i]} == --db ]] && db=(--db "${words[i + 1]}")
    done
    local IFS=$'\n' names
    names=$(krz catalogue list --names "${db[@]}" 2>/dev/null) || return
    COMPREPLY=($(compgen -W "$(printf '%q\n' $names)" -- "$cur"))
}

_krz()
{
    local cur prev words cword
    _init_completion || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            catalogue) command=catalogue ;;
            add|list|remove|check|rebuild)
                if [[ $command == catalogue ]]; then command=catalogue-${words[i]}; break; fi
                if [[ ${words[i]} == list ]]; then command=list; break; fi
                ;;
            sweep|find|dupes) command=${words[i]}; break ;;
        esac
    done

    case $command in
        "")
            COMPREPLY=($(compgen -W 'list sweep catalogue find dupes --help --version' -- "$cur"))
            ;;
        list)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--json --help' -- "$cur"))
            else
                _filedir '@(krz|KRZ|iso|ISO|zip|ZIP|7z|tar|TAR|gz|GZ|tgz|TGZ|bz2|BZ2|tbz2|TBZ2|xz|XZ|txz|TXZ|rar|RAR|lzh|LZH|lha|LHA|img|IMG|ima|IMA|dsk|DSK)'
            fi
            ;;
        sweep)
            case $prev in
                -o|--output) _filedir; return ;;
                -j|--jobs) COMPREPLY=($(compgen -W "$(seq 1 16)" -- "$cur")); return ;;
            esac
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--no-summary --no-objects -o --output --progress
                    --no-progress --lf --json --stop-at-error --archives -j --jobs --help' -- "$cur"))
            else
                _filedir -d
            fi
            ;;
        catalogue)
            COMPREPLY=($(compgen -W 'add list remove check rebuild --help' -- "$cur"))
            ;;
        catalogue-add)
            [[ $prev == --db ]] && { _filedir; return; }
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--archives --db --help' -- "$cur"))
            else
                _filedir '@(iso|ISO|zip|ZIP|7z|tar|TAR|gz|GZ|tgz|TGZ|bz2|BZ2|tbz2|TBZ2|xz|XZ|txz|TXZ|rar|RAR|lzh|LZH|lha|LHA|img|IMG|ima|IMA|dsk|DSK)'
            fi
            ;;
        catalogue-list)
            [[ $prev == --db ]] && { _filedir; return; }
            COMPREPLY=($(compgen -W '--names --db --help' -- "$cur"))
            ;;
        catalogue-remove)
            [[ $prev == --db ]] && { _filedir; return; }
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--db --help' -- "$cur"))
            else
                _krz_volumes
            fi
            ;;
        catalogue-check|catalogue-rebuild)
            [[ $prev == --db ]] && { _filedir; return; }
            COMPREPLY=($(compgen -W '--db --help' -- "$cur"))
            ;;
        find)
            case $prev in
                --db) _filedir; return ;;
                --type) COMPREPLY=($(compgen -W 'Program Keymap Sample Setup Song Effect Velocity Pressure
                    Intonation Macro Marge' -- "$cur")); return ;;
                --volume) _krz_volumes; return ;;
            esac
            COMPREPLY=($(compgen -W '--type --volume --json --db --help' -- "$cur"))
            ;;
        dupes)
            case $prev in
                --db) _filedir; return ;;
                --min-size) return ;;
            esac
            COMPREPLY=($(compgen -W '--json --min-size --db --help' -- "$cur"))
            ;;
    esac
} && complete -F _krz krz
