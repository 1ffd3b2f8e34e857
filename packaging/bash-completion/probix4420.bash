# Bash completion for probix and prefixctl: the programs themselves say what may follow
# ("PROGRAM complete PROGRAM WORD..."), so completion never disagrees with what they accept.
_probix4420_complete() {
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words
    read -r -a words <<<"$line"
    # A blank at the end starts a new, empty word.
    if [[ ${#words[@]} -eq 0 || $line == *[[:space:]] ]]; then
        words+=("")
    fi
    local typed=${words[${#words[@]}-1]}
    # Readline breaks words at = and : (when COMP_WORDBREAKS says so), so a reply replaces only
    # what follows the last of them.
    local breaks="" lead=""
    [[ $COMP_WORDBREAKS == *=* ]] && breaks+="="
    [[ $COMP_WORDBREAKS == *:* ]] && breaks+=":"
    if [[ -n $breaks ]]; then
        local rest=${typed##*["$breaks"]}
        lead=${typed:0:${#typed}-${#rest}}
    fi
    local candidate reply
    COMPREPLY=()
    while IFS= read -r candidate; do
        reply=${candidate#"$lead"}
        [[ $reply == *[[:space:]]* ]] && printf -v reply '%q' "$reply"
        COMPREPLY+=("$reply")
        [[ $candidate == *= ]] && compopt -o nospace 2>/dev/null
    done < <("${words[0]}" complete "${words[@]}" 2>/dev/null)
    return 0
}
complete -F _probix4420_complete probix prefixctl
