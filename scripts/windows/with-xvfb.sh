#!/usr/bin/env bash
# Runs a command with a virtual X display of its own for the windows of Windows programs
# under Wine (wine-run.sh uses MORVEX_WINE_DISPLAY). MORVEX_XVFB_DISPLAY picks the display
# number (for example :71), and the command fails if that display is taken; otherwise Xvfb
# itself takes the first free number, by binding its socket, so that runs started at the
# same time (CI, other builds) never share or steal a display.
#   with-xvfb.sh COMMAND [ARGS...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

requested=${MORVEX_XVFB_DISPLAY:-}
case "$requested" in
'' | :[0-9] | :[0-9][0-9] | :[0-9][0-9][0-9]) ;;
*) echo "MORVEX_XVFB_DISPLAY must look like :71, not '$requested'" >&2; exit 2 ;;
esac

# Xvfb writes the display's number to this file once it accepts connections.
ready=$(mktemp "${TMPDIR:-/tmp}/xvfb-display-XXXXXX")
xvfb=
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -f "$ready"
}
trap cleanup EXIT

# shellcheck disable=SC2086 # an empty $requested is no argument at all
Xvfb $requested -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
xvfb=$!
number=
for _ in $(seq 200); do
    number=$(tr -dc '0-9' <"$ready")
    [ -n "$number" ] && break
    if ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb ${requested:-(any display)} did not start${requested:+ (is the display taken?)}" >&2
        exit 1
    fi
    sleep 0.1
done
[ -n "$number" ] || { echo "Xvfb ${requested:-(any display)} did not start within 20 s" >&2; exit 1; }
echo "with-xvfb.sh: display :$number" >&2
MORVEX_WINE_DISPLAY=:$number "$@"
