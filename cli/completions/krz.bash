# bash completion for krz
_krz()
{
    local cur prev words cword
    _init_completion || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            list|sweep) command=${words[i]}; break ;;
        esac
    done

    case $command in
        "")
            COMPREPLY=($(compgen -W 'list sweep --help --version' -- "$cur"))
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
    esac
} && complete -F _krz krz
