#!/usr/bin/env bash
# Runs the command-line examples of the README as a reader would type them after `make build`
# (build/bin/ is MORVEX_BIN_DIR here), each in a scratch folder with settings and a runtime
# folder of its own, and fails when one of them fails. One example is not run, with its reason:
#   morvex update check   asks the maker's web site; TestUpdateCli runs it against the test server
# `morvex running` answers 1 when no program runs, which is its documented answer here.
#
# Run by CTest: MORVEX_SOURCE_DIR and MORVEX_BIN_DIR set.
set -euo pipefail

source_dir=${MORVEX_SOURCE_DIR:?}
bin_dir=${MORVEX_BIN_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/config" "$work/runtime"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime

# The examples: the indented lines of the README's "Command-line tool" section.
mapfile -t examples < <(awk '/^## Command-line tool/{on=1; next} /^## /{on=0} on && /^    /{sub(/^    /, ""); print}' \
    "$source_dir/README.md")
[ ${#examples[@]} -ge 10 ] || { echo "readme-commands: found only ${#examples[@]} examples" >&2; exit 1; }

# What `sign manifest morvextools.xml --key maker.key` needs in its folder.
cd "$work"
"$bin_dir/morvex" sign keygen --out maker.key > /dev/null
printf '<?xml version="1.0"?>\n<updateinfo/>\n' > morvextools.xml

failed=0
ran=0
for example in "${examples[@]}"; do
    command=${example%%   #*}
    case $command in
        *"morvex update check"*) continue ;;
    esac
    line=${command//build\/bin\//$bin_dir/}
    set +e
    out=$(bash -c "$line" 2>&1)
    status=$?
    set -e
    expected=0
    case $command in
        *"morvex running"*) [ $status -eq 1 ] && expected=1 ;;
    esac
    if [ $status -ne $expected ]; then
        echo "readme-commands: '$command' exited $status" >&2
        printf '%s\n' "$out" >&2
        failed=1
    fi
    ran=$((ran + 1))
done
[ -f morvextools.xml.sig ] || { echo "readme-commands: sign manifest wrote no signature" >&2; failed=1; }
echo "readme-commands: $ran README examples run"
exit $failed
