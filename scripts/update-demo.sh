#!/usr/bin/env bash
# The whole update flow on one machine. Builds a staging build whose update address points at
# a web server on 127.0.0.1 and whose public key is a demo key made here, publishes a signed
# manifest offering a unit data file with one more unit ("Morvex demo span", in Length),
# serves it, and starts the program. In the program: Help, Check for Updates..., Next, tick
# "Morvex Tools Unit Data", Next, Finish: the converter lists the new unit at once.
#
#   scripts/update-demo.sh [BUILD-DIR]        (default: build-demo; PORT=8765 by default)
#
# Needs a display for the program. Nothing of the user's is touched: the program runs from a
# copy of the build's folder with settings of its own, both under BUILD-DIR/demo. The web
# server ends with the program (or with Ctrl+C).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-demo}
case "$build" in
/*) ;;
*) build="$root/$build" ;;
esac
port=${PORT:-8765}
demo="$build/demo"
site="$demo/site"
app="$demo/app"

say() { echo "update-demo: $*"; }
fail() {
    echo "update-demo: $*" >&2
    exit 1
}

command -v python3 >/dev/null || fail "python3 is needed for the web server (scripts/install-deps.sh)"
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    fail "port $port on 127.0.0.1 is taken; run again with PORT=another"
fi

# The tool first: it makes the demo key that the staging build is configured with.
mkdir -p "$demo"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target morvex >/dev/null
morvex="$build/bin/morvex"
key="$demo/demo.key"
if [[ ! -f "$key" ]]; then
    "$morvex" sign keygen --out "$key" >"$demo/demo.pub"
fi
public=$(cat "$demo/demo.pub")

say "building the staging program for http://127.0.0.1:$port/"
cmake -S "$root" -B "$build" -G Ninja \
    -DMORVEX_UPDATE_URL="http://127.0.0.1:$port/tips/toolsapp/update/morvextools.xml" \
    -DMORVEX_UPDATE_PUBLIC_KEY="$public" >/dev/null
cmake --build "$build" --target morvextools morvex shipped_data

# The update: the shipped unit data and one unit more.
rm -rf "$site"
mkdir -p "$site/tips/toolsapp/update"
update="$site/tips/toolsapp/update"
cp "$root/data/units.txt" "$demo/units-new.txt"
printf 'Length\tMorvex demo span\t1 / 0.25\t# four spans to the metre, for the demo\n' >>"$demo/units-new.txt"
"$morvex" data build "$demo/units-new.txt" -o "$update/units-demo.dat"
entry=$("$morvex" manifest entry "$update/units-demo.dat" \
    --url "http://127.0.0.1:$port/tips/toolsapp/update/units-demo.dat")
cat >"$update/morvextools.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<updateinfo>
  <update name="Morvex.Tools.Units" version="9.0">
    $entry
    <installtype>copy</installtype>
    <description>Demo unit data: adds "Morvex demo span" to Length.</description>
  </update>
</updateinfo>
EOF
"$morvex" sign manifest "$update/morvextools.xml" --key "$key"
"$morvex" sign verify "$update/morvextools.xml" --public "$public" || fail "the demo manifest does not verify"

# The program runs from a copy, so the update replaces the copy's units.dat only.
rm -rf "$app" "$demo/config"
mkdir -p "$app" "$demo/config"
cp "$build/bin/morvextools" "$build/bin/units.dat" "$build/bin/terms.dat" "$app/"
cp "$build/bin/morvexhints.hlp" "$app/" 2>/dev/null || true
cp "$build/bin/morvextools.qch" "$app/" 2>/dev/null || true

python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >"$demo/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

say "check before announcing, as the maker would:"
XDG_CONFIG_HOME="$demo/config" "$morvex" update check --url \
    "http://127.0.0.1:$port/tips/toolsapp/update/morvextools.xml" --public "$public"
say "starting the program: Help, Check for Updates..., Next, tick the unit data, Next, Finish"
XDG_CONFIG_HOME="$demo/config" "$app/morvextools"
