#!/usr/bin/env bash
# Makes the portable zip and the installer again from the build's installed tree and
# compares them with the build's own: the same tree must give the same bytes.
#   reproducible-test.sh STAGE NSI_TEMPLATE EPOCH ZIP SETUP
set -euo pipefail
stage=$1 template=$2 epoch=$3 zip=$4 setup=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy of the tree with other file times, made a while later, in another folder.
cp -r "$stage" "$work/$(basename "$stage")"
find "$work" -exec touch -d '2001-02-03 04:05:06' {} +
python3 "$MORVEX_SOURCE_DIR/packaging/windows/make-packages.py" "$work/$(basename "$stage")" "$template" "$epoch" \
    "$work/again.zip" "$work/again.exe"

status=0
for pair in "$zip:$work/again.zip" "$setup:$work/again.exe"; do
    built=${pair%%:*} again=${pair#*:}
    if cmp -s "$built" "$again"; then
        echo "same bytes: $(basename "$built") $(sha256sum <"$built" | cut -c1-16)"
    else
        echo "FAIL: $(basename "$built") differs when made again" >&2
        status=1
    fi
done
exit $status
