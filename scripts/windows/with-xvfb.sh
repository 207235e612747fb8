#!/usr/bin/env bash
# Runs a command with a virtual X display of its own for the windows of Windows programs
# under Wine (wine-run.sh uses MORVEX_WINE_DISPLAY). MORVEX_XVFB_DISPLAY picks the display
# number (for example :71); otherwise the first free one from :90 on is taken.
#   with-xvfb.sh COMMAND [ARGS...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

display=${MORVEX_XVFB_DISPLAY:-}
if [ -z "$display" ]; then
    for n in $(seq 90 140); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            display=:$n
            break
        fi
    done
fi
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb $display did not start" >&2; exit 1; }
    sleep 0.1
done
MORVEX_WINE_DISPLAY=$display "$@"
