#!/usr/bin/env bash
# Installs the Debian packages that the Windows build needs on top of the Linux build's
# (scripts/install-deps.sh, whose Qt host tools the cross-built Qt uses): the MinGW-w64
# cross compiler, Wine to run the programs and tests, NSIS and zip to package them,
# dpkg-dev to unpack Debian's source packages, and the DejaVu fonts that the window tests
# draw with on Qt's offscreen platform (which on Windows reads fonts from a folder). Only missing packages are installed, and
# only when we are root.
set -euo pipefail

bash "$(dirname "${BASH_SOURCE[0]}")/../install-deps.sh"

PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
    wine wine64 xvfb xauth fonts-dejavu-core
    nsis zip unzip
    dpkg-dev xz-utils perl
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages for the Windows build (run as root, or install them yourself): ${missing[*]}" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
