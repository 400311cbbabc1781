# bash completion for falvoret: subcommands, each one's options (read from
# the tool's own --help, so they never go stale), rebuild modes, geojson
# jobs and file names.
_falvoret() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local tool=${COMP_WORDS[0]}
    local commands="rebuild area rotate transform matrix angle intersect batch geojson"
    local sub="" word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case " $commands " in *" $word "*) sub=$word; break ;; esac
    done
    if [ -z "$sub" ]; then
        COMPREPLY=($(compgen -W "$commands --help --version -V" -- "$cur"))
        return
    fi
    case $prev in
        --mode) COMPREPLY=($(compgen -W "point-by-point line-aa eliminate-self-cross" -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W "auto json csv" -- "$cur")); return ;;
        -o|--output|--png) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --center|--angle|--matrix|--start|--end|--end1|--end2|--vertex|--tolerance|-j|--threads) return ;;
    esac
    if [ "$sub" = geojson ] && [ "$prev" = geojson ]; then
        COMPREPLY=($(compgen -W "rebuild area rotate transform" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        local options
        options=$("$tool" "$sub" --help 2>/dev/null | grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z0-9-]*' | tr -d ' ,')
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _falvoret falvoret
