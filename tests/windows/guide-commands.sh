#!/usr/bin/env bash
# Runs the commands of docs/WINDOWS.md's "Running the programs under Wine" as written, from
# the top folder of the sources, with build-win/ standing for this build folder, and fails
# when one of them fails. `morvex.exe running` answers 1 when no program runs, which is its
# documented answer here.
#   guide-commands.sh BUILD_DIR      (MORVEX_SOURCE_DIR set by CTest)
set -euo pipefail
source_dir=${MORVEX_SOURCE_DIR:?}
build_dir=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t commands < <(awk '/^## Running the programs under Wine/{on=1; next} /^## /{on=0}
    on && /^    /{sub(/^    /, ""); print}' "$source_dir/docs/WINDOWS.md")
[ ${#commands[@]} -ge 3 ] || { echo "guide-commands: found only ${#commands[@]} commands" >&2; exit 1; }

# Relative paths as the guide has them, from the top folder; what they write goes into a
# scratch copy of that layout.
ln -s "$source_dir/scripts" "$work/scripts"
ln -s "$build_dir" "$work/build-win"
cd "$work"
failed=0
for command in "${commands[@]}"; do
    set +e
    out=$(bash -c "$command" 2>&1)
    status=$?
    set -e
    expected=0
    case $command in
        *"morvex.exe running"*) expected=1 ;;
    esac
    if [ $status -ne $expected ]; then
        echo "guide-commands: '$command' exited $status" >&2
        printf '%s\n' "$out" >&2
        failed=1
    else
        printf '%s\n  -> %s\n' "$command" "$(printf '%s' "$out" | tr -d '\r' | head -3 | tr '\n' ' ')"
    fi
done
[ -s units.txt ] || { echo "guide-commands: data dump wrote no units.txt" >&2; failed=1; }
exit $failed
