# Sourced by the scripts that run the commands a guide shows, as a reader would type them.

# Prints the indented lines (the commands) of the Markdown section whose heading starts with
# "## TITLE", one per line, without the indentation.
doc_commands() { # FILE TITLE
    awk -v heading="## $2" 'index($0, heading) == 1 {on=1; next} /^## /{on=0}
        on && /^    /{sub(/^    /, ""); print}' "$1"
}

# Runs COMMAND with bash and keeps its output in doc_out. Fails, after printing the command
# and its output, unless its exit status is one of EXPECTED (a list such as "0" or "0 1").
run_doc_command() { # TAG EXPECTED COMMAND
    local status
    set +e
    doc_out=$(bash -c "$3" 2>&1)
    status=$?
    set -e
    [[ " $2 " == *" $status "* ]] && return 0
    echo "$1: '$3' exited $status" >&2
    printf '%s\n' "$doc_out" >&2
    return 1
}
