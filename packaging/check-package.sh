#!/usr/bin/env bash
# Checks the Debian package that `make package` built, as root on a Debian machine it may
# change (CI): lintian finds no error; the package installs with its dependencies; what a
# user gets works (the menu entry and metadata validate, `man morvex`, a conversion, the bash
# completion, the window with its glossary and help, read-only mode for users, which hides
# custom units);
# the self-extracting installer leaves the package's files to the package manager and gives
# a user an installation of their own with custom units, which its uninstall script removes
# without touching the package; the package removes cleanly.
#
#   packaging/check-package.sh [BUILD]      (default BUILD: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

fail() {
    echo "check-package: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "must run as root: it installs and removes the package"
deb=$(ls "$build"/morvex-tools_*.deb 2>/dev/null | head -n 1)
run=$(ls "$build"/morvex-tools-*-linux-*.run 2>/dev/null | head -n 1)
[ -n "$deb" ] && [ -n "$run" ] || fail "no package or installer in $build: run 'make package' first"

echo "== lintian $deb"
# Warnings are shown; an error fails the check.
lintian --fail-on error --display-info "$deb"
# The updater opens libcurl and libcrypto on first use: no link names them, the package must.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libcurl4 libssl3; do
    grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "the package does not depend on $library: $depends"
done

echo "== installing $deb"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q --no-install-recommends "./$deb" >/dev/null
work=$(mktemp -d)
trap 'apt-get purge -y -q morvex-tools >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
chmod 755 "$work"

[ "$(stat -c '%U %a' /usr/lib/morvex-tools)" = "root 755" ] || fail "the program folder is not root's and 755"
[ "$(readlink /usr/bin/morvex)" = ../lib/morvex-tools/morvex ] || fail "/usr/bin/morvex is no link into the program folder"
desktop-file-validate /usr/share/applications/example.morvex.tools.desktop
appstreamcli validate --no-net /usr/share/metainfo/example.morvex.tools.metainfo.xml
[ "$(man -w morvex)" = /usr/share/man/man1/morvex.1.gz ] || fail "man does not find morvex(1)"
MANWIDTH=80 man morvex 2>/dev/null | grep -q 'quit-running' || fail "man morvex does not show the page"
for doc in README.md.gz INSTALLER.md.gz UPDATES.md.gz SECURITY.md.gz; do
    [ -s "/usr/share/doc/morvex-tools/$doc" ] || fail "the package has no /usr/share/doc/morvex-tools/$doc"
done
# The package's files are the package manager's to remove: no per-user uninstall script.
[ ! -e /usr/lib/morvex-tools/uninstall ] && [ ! -e /usr/lib/morvex-tools/installed-files ] ||
    fail "the package ships the per-user uninstall script or its list"

# A user of the machine: nobody, with a home of their own for settings and the installer.
home=$work/home
mkdir -p "$home/run"
chmod 700 "$home/run"
chown -R nobody:nogroup "$home"
as_user() {
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- env -i PATH=/usr/bin:/bin HOME="$home" \
        XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
        XDG_RUNTIME_DIR="$home/run" TMPDIR="$home" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$@"
}

echo "== the installed program, as a user"
[ "$(as_user morvex convert 100 'Degrees Celsius' 'Degrees Fahrenheit')" = 212 ] || fail "morvex convert"
# The completion that bash-completion loads on first use: a unit name with a blank, escaped,
# from the installed data.
completed=$(as_user bash --norc --noprofile -c 'source /usr/share/bash-completion/completions/morvex &&
    COMP_LINE="morvex convert --category Temperature 1 degrees\ f" && COMP_POINT=${#COMP_LINE} &&
    _morvex morvex "degrees\ f" "" && printf "%s\n" "${COMPREPLY[@]}"')
[ "$completed" = 'Degrees\ Fahrenheit' ] || fail "the bash completion of morvex offers '$completed'"
report=$(as_user morvextools --startup-report)
echo "$report"
for expected in "data-folder /usr/lib/morvex-tools/" "read-only 1" "custom-units-page hidden" \
    "help-page contents.htm"; do
    grep -qxF "$expected" <<<"$report" || fail "the program does not report '$expected'"
done
grep -qE '^terms [1-9]' <<<"$report" || fail "the glossary is empty"

echo "== the installer beside the package"
if "$run" --prefix /usr >"$work/out" 2>&1; then
    fail "the installer wrote over the package's files"
fi
cat "$work/out"
cp "$run" "$work/installer.run"
chmod 755 "$work/installer.run"
as_user "$work/installer.run"
[ -x "$home/.local/lib/morvex-tools/morvextools" ] || fail "no per-user installation in ~/.local"
report=$(as_user "$home/.local/bin/morvextools" --startup-report)
grep -qxF "custom-units-page shown" <<<"$report" || fail "the per-user installation offers no custom units"
dpkg --verify morvex-tools || fail "the package's files changed"
as_user "$home/.local/lib/morvex-tools/uninstall"
[ ! -e "$home/.local/lib/morvex-tools/morvextools" ] && [ ! -e "$home/.local/bin/morvex" ] ||
    fail "the per-user uninstall left its programs"
dpkg --verify morvex-tools || fail "the per-user uninstall touched the package's files"

echo "== removing the package"
apt-get purge -y -q morvex-tools >/dev/null
[ ! -e /usr/lib/morvex-tools ] && [ ! -e /usr/bin/morvex ] || fail "files left after removing the package"
echo "check-package: all checks passed"
