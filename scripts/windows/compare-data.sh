#!/usr/bin/env bash
# Fails loudly unless the Windows build's shipped data files are the Linux build's, byte for
# byte: one units.dat and one terms.dat serve both, and data updates are built once.
#
#   compare-data.sh LINUX_BUILD WINDOWS_BUILD        (e.g. build build-win)
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 LINUX_BUILD WINDOWS_BUILD" >&2; exit 2; }
failed=0
for file in units.dat terms.dat; do
    linux="$1/bin/$file"
    windows="$2/bin/$file"
    for made in "$linux" "$windows"; do
        [ -f "$made" ] || { echo "compare-data: $made is missing (build both first)" >&2; exit 1; }
    done
    if cmp "$linux" "$windows"; then
        echo "compare-data: $file is the same on Windows and Linux ($(wc -c <"$linux") bytes)"
    else
        echo "compare-data: FAILED: $windows differs from $linux" >&2
        failed=1
    fi
done
exit $failed
