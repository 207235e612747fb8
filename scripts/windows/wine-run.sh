#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in a Wine prefix of the build's own (so
# nothing touches the user's ~/.wine, and the programs' registry settings stay there too).
#
#   wine-run.sh PREFIX DLLDIRS PROGRAM.exe ARGS...       the program's exit code is ours
#   wine-run.sh PREFIX DLLDIRS --qtest TEST.exe ARGS...  a QtTest program: its report is
#                                                        written to a file and printed, since
#                                                        Wine loses QtTest's output into a pipe;
#                                                        the QT_ variables reach it
#
# DLLDIRS: folders (separated by ":") where Windows looks for DLLs after the program's own
# folder, so that the build's tools run before the runtime is copied beside them.
#
# Without MORVEX_WINE_DISPLAY no X display is used (the headless programs need none); with
# it, windows go to that display (an Xvfb of the caller's).
set -euo pipefail

[ $# -ge 3 ] || { echo "usage: $0 PREFIX DLLDIRS [--qtest] PROGRAM [ARGS...]" >&2; exit 2; }
export WINEPREFIX="$(realpath -m "$1")"
dlldirs="$2"
shift 2
# Wine's drive Z: is the Unix root.
winepath=
IFS=: read -r -a dirs <<<"$dlldirs"
for dir in "${dirs[@]}"; do
    [ -n "$dir" ] || continue
    dir=$(realpath -m "$dir")
    winepath="${winepath:+$winepath;}Z:${dir//\//\\}"
done
export WINEPATH="$winepath${WINEPATH:+;$WINEPATH}"
qtest=0
if [ "$1" = --qtest ]; then
    qtest=1
    shift
fi

WINE="${MORVEX_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}"
WINESERVER="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: their installers would ask in a window.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}"
if [ -n "${MORVEX_WINE_DISPLAY:-}" ]; then
    export DISPLAY="$MORVEX_WINE_DISPLAY"
else
    unset DISPLAY
fi

# The first program creates the prefix; programs started at the same time wait for it.
mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$WINE" wineboot --init >/dev/null 2>&1 || true
        "$WINESERVER" -w 2>/dev/null || true
    fi
) 9>"$WINEPREFIX.lock"

if [ $qtest -eq 0 ]; then
    exec "$WINE" "$@"
fi

# Wine keeps Unix's QT_ variables from Windows programs (a Linux desktop's Qt settings would
# not suit them) and passes WINEQT_X as QT_X instead. A test's are meant for the Windows
# program (QT_QPA_PLATFORM=offscreen above all), so they are passed on.
while IFS= read -r name; do
    export "WINE$name=${!name}"
done < <(compgen -e | grep '^QT_' || true)

program="$1"
shift
report="$(mktemp "${TMPDIR:-/tmp}/qtest-XXXXXX.txt")"
trap 'rm -f "$report"' EXIT
rc=0
"$WINE" "$program" -o "$report,txt" "$@" || rc=$?
tr -d '\r' <"$report"
exit $rc
