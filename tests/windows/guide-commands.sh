#!/usr/bin/env bash
# Runs the commands of docs/WINDOWS.md's "Running the programs under Wine" as written, from
# the top folder of the sources, with build-win/ standing for this build folder, and fails
# when one of them fails. `morvex.exe running` answers 1 when no program runs, which is its
# documented answer here.
#   guide-commands.sh BUILD_DIR      (MORVEX_SOURCE_DIR set by CTest)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../doc-commands.sh"
source_dir=${MORVEX_SOURCE_DIR:?}
build_dir=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t commands < <(doc_commands "$source_dir/docs/WINDOWS.md" "Running the programs under Wine")
[ ${#commands[@]} -ge 3 ] || { echo "guide-commands: found only ${#commands[@]} commands" >&2; exit 1; }

# Relative paths as the guide has them, from the top folder; what they write goes into a
# scratch copy of that layout.
ln -s "$source_dir/scripts" "$work/scripts"
ln -s "$build_dir" "$work/build-win"
cd "$work"
failed=0
for command in "${commands[@]}"; do
    expected=0
    case $command in
        *"morvex.exe running"*) expected=1 ;;
    esac
    if run_doc_command guide-commands "$expected" "$command"; then
        printf '%s\n  -> %s\n' "$command" "$(printf '%s' "$doc_out" | tr -d '\r' | head -3 | tr '\n' ' ')"
    else
        failed=1
    fi
done
[ -s units.txt ] || { echo "guide-commands: data dump wrote no units.txt" >&2; failed=1; }
exit $failed
