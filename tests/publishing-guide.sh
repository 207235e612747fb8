#!/usr/bin/env bash
# Follows the maker's publishing guide, docs/UPDATES.md, step by step, running its commands as
# the page writes them against the updater's test web server. Only these differ from the page:
#   https://staging.morvex.example/tips/toolsapp/update   -> $STAGING, a folder on the test server
#   /secure/place                                          -> $KEYDIR, a temporary key folder
#   --public "$KEYTEXT" added where the page relies on a morvex built with the new key
# Before anything runs, every `morvex ...` and `curl ...` command shown on the page (in a code
# span or a code block) must be one of the commands this script runs (the guide '...' lines
# below, after those substitutions), so the page cannot drift from the tools.
#
# Run by CTest with the update server fixture: MORVEX_SOURCE_DIR, MORVEX_BIN_DIR and
# MORVEX_TEST_SERVER_DIR set. `publishing-guide.sh --check-only` only compares page and script.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=${MORVEX_SOURCE_DIR:-$(dirname "$here")}
page=$source_dir/docs/UPDATES.md

fail() {
    echo "publishing-guide: $*" >&2
    exit 1
}

# --- The page's commands are this script's --------------------------------------------------
python3 - "$page" "$0" <<'EOF' || fail "docs/UPDATES.md shows commands this script does not run"
import re, sys

page = open(sys.argv[1], encoding="utf-8").read()
script = open(sys.argv[2], encoding="utf-8").read()
substitutions = [
    ("https://staging.morvex.example/tips/toolsapp/update", "$STAGING"),
    ("/secure/place", "$KEYDIR"),
]

def is_command(text):
    return re.match(r"(morvex|curl) ", text) is not None

shown = []
# Code spans may wrap across lines; fenced and indented code blocks hold one command a line.
for span in re.findall(r"`([^`]+)`", page):
    text = " ".join(span.split())
    if is_command(text):
        shown.append(text)
for line in page.splitlines():
    if line.startswith("    ") and is_command(line.strip()):
        shown.append(" ".join(line.split()))

run = set()
for command in re.findall(r"^\s*guide '([^']*)'", script, re.M):
    command = command.replace(' --public "$KEYTEXT"', "")
    run.add(" ".join(command.split()))

missing = []
for command in shown:
    expected = command
    for written, replaced in substitutions:
        expected = expected.replace(written, replaced)
    if expected not in run:
        missing.append(command)
if not shown:
    print("no commands found on the page", file=sys.stderr)
    sys.exit(1)
for command in missing:
    print("not run by tests/publishing-guide.sh: " + command, file=sys.stderr)
sys.exit(1 if missing else 0)
EOF
[ "${1:-}" != --check-only ] || exit 0

# --- Following the page ----------------------------------------------------------------------
: "${MORVEX_BIN_DIR:?MORVEX_BIN_DIR is not set}"
: "${MORVEX_TEST_SERVER_DIR:?MORVEX_TEST_SERVER_DIR is not set (the UpdateServer fixture)}"
port=$(cat "$MORVEX_TEST_SERVER_DIR/port") || fail "the update test server is not running"
folder=guide-$$
upload=$MORVEX_TEST_SERVER_DIR/root/$folder
STAGING=http://127.0.0.1:$port/files/$folder
work=$(mktemp -d)
trap 'rm -rf "$work" "$upload"' EXIT
KEYDIR=$work/keys
mkdir -m 700 "$KEYDIR" "$work/publish"
# The tool on the search path, as the page runs it; settings of its own, never the user's.
export PATH=$MORVEX_BIN_DIR:$PATH
export XDG_CONFIG_HOME=$work/config
export STAGING KEYDIR
cd "$work/publish"

# Runs one command of the page (bounded in time: no step waits for ever).
guide() {
    echo "+ $1" >&2
    timeout 120 bash -c "set -euo pipefail; $1"
}

# Step 1: the key pair; its public text is the KEYTEXT of the page.
guide 'morvex sign keygen --out $KEYDIR/morvex-production.key' >"$work/keygen.out"
KEYTEXT=$(grep -o 'MVXPK1:[A-Za-z0-9+-]*' "$work/keygen.out" | head -n 1)
[ -n "$KEYTEXT" ] || fail "sign keygen printed no public key text: $(cat "$work/keygen.out")"
[ "$(stat -c %a "$KEYDIR/morvex-production.key")" = 600 ] || fail "the private key is not private"
export KEYTEXT

# Step 2: the data files, from the data of the installation morvex belongs to.
guide 'morvex data dump "$(dirname "$(readlink -f "$(command -v morvex)")")/units.dat" -o units.txt'
grep -q $'^Length\t' units.txt || fail "the units dump holds no Length units"
printf 'Length\tMorvex guide span\t0.5\n' >>units.txt
guide 'morvex data build units.txt -o units-1.6.dat'
guide 'morvex data dump "$(dirname "$(readlink -f "$(command -v morvex)")")/terms.dat" > terms.txt'
[ -s terms.txt ] || fail "the glossary dump is empty"
guide 'morvex data build-terms terms.txt -o terms-1.1.dat'
mkdir "$work/check" && cp units-1.6.dat "$work/check/units.dat"
morvex units Length --data-dir "$work/check" | grep -q $'^Morvex guide span\t' ||
    fail "the built unit data does not list the new unit"
# A stand-in for the program's installer: the manifest only needs its digest and size.
printf '#!/bin/sh\necho "Morvex Tools 1.5.0 installer"\n' >morvex-tools-1.5.0-linux-x86_64.run

# Step 3: each file's manifest lines, with its production address.
guide 'morvex manifest entry units-1.6.dat --url https://www.morvex.example/tips/toolsapp/update/units-1.6.dat' >units.entry
entry() { # FILE NAME: the manifest lines of the file at its production address
    morvex manifest entry "$1" --url "https://www.morvex.example/tips/toolsapp/update/$2"
}
entry terms-1.1.dat terms-1.1.dat >terms.entry
entry morvex-tools-1.5.0-linux-x86_64.run morvex-tools-1.5.0-linux-x86_64.run >program.entry
grep -q '<location md5hash="[0-9a-f]\{32\}">https://www.morvex.example/tips/toolsapp/update/units-1.6.dat</location>' \
    units.entry || fail "manifest entry printed no location: $(cat units.entry)"

# Step 4: the manifest, as the page's example, with the lines just printed.
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<updateinfo>\n'
    printf '  <update name="Morvex.Tools" version="1.5.0.0" minversion="1.0" exclusive="yes">\n'
    sed 's/^/    /' program.entry
    printf '    <installtype>execute</installtype>\n'
    printf '    <description>Morvex Tools 1.5.\nInstalled while the program runs; the new version starts next time.</description>\n'
    printf '  </update>\n'
    printf '  <update name="Morvex.Tools.Units" version="1.6" minversion="1.4">\n'
    sed 's/^/    /' units.entry
    printf '    <installtype>copy</installtype>\n    <description>Unit data 1.6.</description>\n  </update>\n'
    printf '  <update name="Morvex.Tools.Terms" version="1.1" maxversion="1.0">\n'
    sed 's/^/    /' terms.entry
    printf '    <installtype>copy</installtype>\n    <description>Glossary 1.1.</description>\n  </update>\n'
    printf '</updateinfo>\n'
} >morvextools.xml

# Step 5: signed, and checked with the new key (the tool here was built with another).
guide 'morvex sign manifest morvextools.xml --key $KEYDIR/morvex-production.key'
[ -s morvextools.xml.sig ] || fail "sign manifest wrote no morvextools.xml.sig"
guide 'morvex sign verify morvextools.xml --public "$KEYTEXT"'

# Step 6: the upload to staging, binary.
mkdir -p "$upload"
cp units-1.6.dat terms-1.1.dat morvex-tools-1.5.0-linux-x86_64.run "$upload/"
cp morvextools.xml morvextools.xml.sig "$upload/"

# Step 7: the check on staging, and the files fetched back.
guide 'morvex update check --url $STAGING/morvextools.xml --installed Morvex.Tools=1.0.0.0 --installed Morvex.Tools.Units=1.4 --installed Morvex.Tools.Terms=1.0 --strict --public "$KEYTEXT"' >check.out
cat check.out
[ "$(cut -f1 check.out | tr '\n' ' ')" = "Morvex.Tools Morvex.Tools.Units Morvex.Tools.Terms " ] ||
    fail "the staging check did not list the three updates"
guide 'curl -fsS -o check-units-1.6.dat $STAGING/units-1.6.dat'
guide 'morvex manifest entry check-units-1.6.dat' >check.entry
[ "$(grep -o 'md5hash="[0-9a-f]*"' check.entry)" = "$(grep -o 'md5hash="[0-9a-f]*"' units.entry)" ] ||
    fail "the file fetched from staging has another digest"
[ "$(grep -o '<size>[0-9]*</size>' check.entry)" = "$(grep -o '<size>[0-9]*</size>' units.entry)" ] ||
    fail "the file fetched from staging has another size"

# What the page promises of a failed check: the wizard's lines, then the address.
rm "$upload/morvextools.xml.sig"
if morvex update check --url "$STAGING/morvextools.xml" --public "$KEYTEXT" >/dev/null 2>"$work/failed.err"; then
    fail "the check passed without a signature on the server"
fi
grep -qx 'Error downloading update information:' "$work/failed.err" &&
    grep -qx "Address: $STAGING/morvextools.xml.sig" "$work/failed.err" ||
    fail "a failed check does not name the address: $(cat "$work/failed.err")"
echo "publishing-guide: every step of docs/UPDATES.md worked as written"
