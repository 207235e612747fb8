#!/usr/bin/env bash
# Cross-builds the libraries Morvex Tools needs on Windows (OpenSSL 3.0, curl 7.88 with
# Schannel, Qt 6.4.2 qtbase) from Debian bookworm's own source packages, with MinGW-w64.
#
# The result goes into a cache folder keyed by the versions and the build recipe:
#   MORVEX_WIN_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/morvex-win/<key>)
# A folder is reused only when its marker file (written last) is present, so a build that
# was stopped halfway is never taken for a finished one. Prints the folder on its last line.
#
#   scripts/windows/build-deps.sh            build what is missing, print the folder
#   scripts/windows/build-deps.sh --print    only print the folder the build would use
#   scripts/windows/build-deps.sh --check    exit 0 when that folder is complete
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TOOLCHAIN="$HERE/mingw-w64.cmake"

# The upstream versions Debian bookworm ships, and the recipe revision: raise RECIPE whenever
# a change below would give different libraries, so an old cache is not reused.
QT_VERSION=6.4.2
OPENSSL_SERIES=3.0
CURL_SERIES=7.88
RECIPE=1
KEY="qt${QT_VERSION}-openssl${OPENSSL_SERIES}-curl${CURL_SERIES}-mingw12-r${RECIPE}"

CACHE="${MORVEX_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/morvex-win/$KEY}"
MARKER="$CACHE/.morvex-deps-complete"
JOBS="${JOBS:-$(nproc)}"

case "${1:-}" in
    --print) echo "$CACHE"; exit 0 ;;
    --check) [ -f "$MARKER" ]; exit ;;
    "") ;;
    *) echo "usage: $0 [--print|--check]" >&2; exit 2 ;;
esac

if [ -f "$MARKER" ]; then
    echo "Windows dependencies: reusing $CACHE"
    echo "$CACHE"
    exit 0
fi

for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix dpkg-source cmake ninja make perl; do
    command -v "$tool" >/dev/null || {
        echo "missing $tool: run scripts/windows/install-deps.sh (as root)" >&2
        exit 1
    }
done
[ -x /usr/lib/qt6/libexec/moc ] || { echo "missing qt6-base-dev (Qt's host tools)" >&2; exit 1; }

WORK="${MORVEX_WIN_WORK:-$CACHE.work}"
SRC="$WORK/src"
mkdir -p "$CACHE" "$SRC" "$WORK/apt/lists/partial" "$WORK/apt/archives/partial"
START=$(date +%s)
say() { echo "[$(date -u +%H:%M:%S) +$(( $(date +%s) - START ))s] $*"; }

# --- Sources: Debian's, with a private apt configuration so the machine's own is untouched.
fetch_sources() {
    [ -f "$SRC/.fetched" ] && return
    cat >"$WORK/apt/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
LIST
    local apt=(apt-get -q -o Dir::Etc::sourcelist="$WORK/apt/sources.list"
        -o Dir::Etc::sourceparts=/nonexistent -o Dir::State::Lists="$WORK/apt/lists"
        -o Dir::Cache::archives="$WORK/apt/archives" -o APT::Sandbox::User=root)
    say "fetching Debian sources"
    "${apt[@]}" update
    (cd "$SRC" && "${apt[@]}" source --download-only qt6-base openssl curl)
    for dsc in "$SRC"/*.dsc; do
        [ -f "$dsc.unpacked" ] && continue
        # The archive's signatures are checked by apt through the Release files; the .dsc
        # signature itself needs a keyring this machine may not have.
        (cd "$SRC" && dpkg-source --no-check -x "$(basename "$dsc")" >/dev/null)
        touch "$dsc.unpacked"
    done
    ls "$SRC"/*.dsc | xargs -n1 basename >"$SRC/.fetched"
}

srcdir() { # the unpacked folder of one source package
    find "$SRC" -maxdepth 1 -type d -name "$1-*" | sort | tail -1
}

# --- OpenSSL: libcrypto for digests and signatures (libssl comes along).
build_openssl() {
    [ -f "$CACHE/.done-openssl" ] && return
    local s b; s="$(srcdir openssl)"; b="$WORK/openssl"
    say "building OpenSSL from $s"
    # Make picks up where a stopped build left off.
    [ -d "$b" ] || cp -a "$s" "$b"
    (cd "$b" && ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- \
        --prefix="$CACHE" --libdir=lib --openssldir="$CACHE/ssl" shared no-tests \
        && make -j"$JOBS" build_libs >/dev/null && make install_dev install_runtime_libs >/dev/null)
    touch "$CACHE/.done-openssl"
}

# Configures one CMake project for Windows into the cache, builds and installs it; the
# configure output goes to a log shown only when configuring fails. Its done-marker lets a
# later run skip it.
#   cmake_dependency NAME SOURCE-PACKAGE [CMAKE OPTIONS...]
cmake_dependency() {
    local name=$1 s b; s="$(srcdir "$2")"; b="$WORK/$1-build"; shift 2
    [ -f "$CACHE/.done-$name" ] && return
    say "building $name from $s"
    rm -rf "$b"
    cmake -S "$s" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DMORVEX_WIN_DEPS="$CACHE" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$CACHE" -DBUILD_SHARED_LIBS=ON "$@" \
        >"$WORK/$name-configure.log" 2>&1 || { tail -60 "$WORK/$name-configure.log"; exit 1; }
    cmake --build "$b" -j"$JOBS"
    cmake --install "$b" >/dev/null
    touch "$CACHE/.done-$name"
}

# --- curl: HTTP(S) with Schannel, the system's own TLS.
build_curl() {
    cmake_dependency curl curl \
        -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
        -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
        -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
        -DCURL_DISABLE_LDAP=ON -DENABLE_UNIX_SOCKETS=OFF
}

# --- Qt 6.4.2 qtbase, with the host tools of the installed qt6-base-dev (same version).
build_qt() {
    cmake_dependency qtbase qt6-base \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF \
        -DFEATURE_printsupport=ON -DFEATURE_openssl=OFF -DFEATURE_schannel=ON \
        -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF \
        -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF -DFEATURE_freetype=ON \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_doubleconversion=OFF
}

fetch_sources
build_openssl
build_curl
build_qt

{
    echo "key $KEY"
    sed 's/^/source /' "$SRC/.fetched"
    echo "built $(date -u +%Y-%m-%dT%H:%M:%SZ) in $(( $(date +%s) - START ))s"
} >"$CACHE/VERSIONS"
touch "$MARKER"
say "done"
echo "$CACHE"
