#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Morvex Tools need.
# Only packages that are missing are installed, and only when we are root; otherwise we
# name what is missing and let the build fail with the compiler's own message.
#
#   scripts/install-deps.sh             the Linux build's packages
#   scripts/install-deps.sh --windows   also the Windows build's (scripts/windows/install-deps.sh):
#                                       there a missing package is an error when we are not root
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
    libqt6sql6-sqlite libgl-dev libglx-dev libxkbcommon-dev
    libcurl4-openssl-dev libssl-dev
    units xvfb xauth
    python3 tinyproxy curl
    desktop-file-utils appstream lintian librsvg2-bin man-db
    clang-14 libclang-rt-14-dev openssl
)
what="Debian packages"
status_without_root=0

case "${1:-}" in
    "") ;;
    --windows)
        # The MinGW-w64 cross compiler, Wine to run the programs and tests, NSIS and zip to
        # package them, dpkg-dev to unpack Debian's source packages, and the DejaVu fonts
        # that the window tests draw with on Qt's offscreen platform (which on Windows reads
        # fonts from a folder). The cross-built Qt uses the Linux build's Qt host tools, so
        # both lists are needed.
        PACKAGES+=(
            g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
            wine wine64 fonts-dejavu-core
            nsis zip unzip
            dpkg-dev xz-utils perl
        )
        what="Debian packages for the Windows build"
        status_without_root=1
        ;;
    *) echo "usage: $0 [--windows]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing $what (run as root, or install them yourself): ${missing[*]}" >&2
    exit $status_without_root
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
