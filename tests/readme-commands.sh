#!/usr/bin/env bash
# Runs the command-line examples of the README as a reader would type them after `make build`
# (build/bin/ is MORVEX_BIN_DIR here), each in a scratch folder with settings and a runtime
# folder of its own, and fails when one of them fails. One example is not run, with its reason:
#   morvex update check   asks the maker's web site; TestUpdateCli runs it against the test server
# `morvex running` answers 1 when no program runs, which is its documented answer here.
#
# Run by CTest: MORVEX_SOURCE_DIR and MORVEX_BIN_DIR set.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/doc-commands.sh"
source_dir=${MORVEX_SOURCE_DIR:?}
bin_dir=${MORVEX_BIN_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/config" "$work/runtime"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime

# The examples: the indented lines of the README's "Command-line tool" section.
mapfile -t examples < <(doc_commands "$source_dir/README.md" "Command-line tool")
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
    expected=0
    case $command in
        *"morvex running"*) expected="0 1" ;;
    esac
    run_doc_command readme-commands "$expected" "$line" || failed=1
    ran=$((ran + 1))
done
[ -f morvextools.xml.sig ] || { echo "readme-commands: sign manifest wrote no signature" >&2; failed=1; }
echo "readme-commands: $ran README examples run"
exit $failed
