#!/usr/bin/env bash
# The Windows installer under Wine, silently (/S) as the update wizard's installer start and
# administrators use it: what it installs, that the installed programs start from there
# alone, that a newer data file the updater installed and the user's custom.dat stay, and
# that the uninstaller removes everything else. The portable zip's programs must start
# from the unpacked folder alone too.
#   installer-test.sh WINEPREFIX SETUP ZIP
set -euo pipefail
prefix=$1 setup=$2 zip=$3
run="$MORVEX_SOURCE_DIR/scripts/windows/wine-run.sh"
export WINEDEBUG=-all
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# The installer and uninstaller start processes of their own; Wine's server knows when
# the last of them has ended.
settle() { WINEPREFIX="$prefix" "$wineserver" -w; }
reg_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvexTools'
has_key() { "$run" "$prefix" "" reg query "$reg_key" >/dev/null 2>&1; }

progdir="$prefix/drive_c/Program Files/Morvex Tools"
shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Morvex Tools.lnk"

# A prefix of the test's own, emptied of an earlier run's installation.
rm -rf "$progdir" "$shortcut"
"$run" "$prefix" "" reg delete "$reg_key" /f >/dev/null 2>&1 || true

echo "== install"
"$run" "$prefix" "" "$setup" /S
settle
for f in morvextools.exe morvex.exe morvex-update.exe units.dat terms.dat data-versions morvexhints.hlp \
    Qt6Core.dll Qt6Widgets.dll platforms/qwindows.dll uninstall.exe; do
    [ -f "$progdir/$f" ] || fail "the installation has no $f"
done
ls "$progdir"/morvextools.* >/dev/null
[ ! -e "$progdir/Qt6Test.dll" ] || fail "the installation has the tests' Qt6Test.dll"
[ -f "$shortcut" ] || fail "no Start menu entry"
has_key || fail "no uninstaller registered"
"$run" "$prefix" "" reg query "$reg_key" /v UninstallString | grep -q 'uninstall.exe' ||
    fail "the registered uninstaller is not uninstall.exe"

echo "== the installed programs, from their folder alone"
out=$("$run" "$prefix" "" "$progdir/morvex.exe" convert 100 "Degrees Celsius" "Degrees Fahrenheit" | tr -d '\r')
[ "$out" = 212 ] || fail "morvex.exe convert printed '$out'"
# The update tool loads libcurl and OpenSSL's libcrypto (the digest).
out=$("$run" "$prefix" "" "$progdir/morvex-update.exe" manifest entry "$progdir/units.dat" --url http://localhost/u.dat)
[[ $out == *md5hash=* ]] || fail "morvex-update.exe manifest entry printed no digest"
out=$("$run" "$prefix" "" "$progdir/morvextools.exe" --version)
[ -n "$out" ] || fail "morvextools.exe --version printed nothing"

echo "== installing again keeps newer data and the user's units"
printf 'terms.dat=1.0\r\nunits.dat=99.0\r\n' >"$progdir/data-versions"
printf 'newer units\n' >"$progdir/units.dat"
printf 'my units\n' >"$progdir/custom.dat"
"$run" "$prefix" "" "$setup" /S
settle
[ "$(cat "$progdir/units.dat")" = "newer units" ] || fail "a newer units.dat was replaced"
grep -q '^units.dat=99.0$' "$progdir/data-versions" || fail "the newer units.dat lost its version"
grep -q '^terms.dat=1.0$' "$progdir/data-versions" && fail "an older terms.dat kept its old version"
[ "$(cat "$progdir/custom.dat")" = "my units" ] || fail "custom.dat changed"

echo "== uninstall"
"$run" "$prefix" "" "$progdir/uninstall.exe" /S
settle
left=$(cd "$progdir" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./custom.dat " ] || fail "the uninstaller left: $left"
[ ! -e "$shortcut" ] || fail "the Start menu entry stayed"
! has_key || fail "the uninstaller stayed registered"
rm -rf "$progdir"

echo "== the portable zip"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work"
folder=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
out=$("$run" "$prefix" "" "$folder/morvex.exe" convert 1 "Feet (ft)" "Metres (m)" | tr -d '\r')
[ "$out" = 0.3048 ] || fail "the zip's morvex.exe convert printed '$out'"
echo "all good"
