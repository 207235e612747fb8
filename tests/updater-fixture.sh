#!/usr/bin/env bash
# Starts and stops what the updater's tests talk to, on this machine's loopback only:
#   server-start DIR   tests/updateserver.py; its port in DIR/port, its files under DIR/root
#   proxy-start DIR    tinyproxy with basic authentication; its port in DIR/port, the user
#                      and password in DIR/user and DIR/password
#   server-stop DIR, proxy-stop DIR
# Run by CTest fixtures. A missing python3 or tinyproxy fails here, loudly: the set-up script
# (scripts/install-deps.sh) installs both.
set -euo pipefail

action=${1:?usage: $0 server-start|server-stop|proxy-start|proxy-stop DIR}
dir=${2:?usage: $0 ACTION DIR}
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "updater-fixture: $*" >&2
    exit 1
}

# Stops the process whose id is in the file, if it still runs.
stop_pid_file() {
    local file=$1 pid
    [ -f "$file" ] || return 0
    pid=$(cat "$file")
    rm -f "$file"
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || return 0
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
}

port_open() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

case "$action" in
server-start)
    command -v python3 >/dev/null || fail "python3 is not installed (scripts/install-deps.sh installs it)"
    mkdir -p "$dir/root"
    stop_pid_file "$dir/server.pid"
    rm -f "$dir/port"
    # Detached, with no tie to CTest's output pipes, so that this script can end.
    setsid python3 "$here/updateserver.py" --port-file "$dir/port" --root "$dir/root" \
        --log "$dir/server.log" --lifetime 3600 </dev/null >"$dir/server.out" 2>&1 &
    echo $! >"$dir/server.pid"
    for _ in $(seq 1 100); do
        if [ -s "$dir/port" ]; then
            echo "update test server on 127.0.0.1:$(cat "$dir/port")"
            exit 0
        fi
        kill -0 "$(cat "$dir/server.pid")" 2>/dev/null || break
        sleep 0.1
    done
    cat "$dir/server.out" >&2 || true
    stop_pid_file "$dir/server.pid"
    fail "the update test server did not start"
    ;;
server-stop)
    stop_pid_file "$dir/server.pid"
    ;;
proxy-start)
    proxy=$(command -v tinyproxy || true)
    [ -z "$proxy" ] && [ -x /usr/sbin/tinyproxy ] && proxy=/usr/sbin/tinyproxy
    [ -n "$proxy" ] || fail "tinyproxy is not installed (scripts/install-deps.sh installs it)"
    mkdir -p "$dir"
    stop_pid_file "$dir/proxy.pid"
    rm -f "$dir/port"
    echo morvex >"$dir/user"
    echo "pa55-$RANDOM$RANDOM" >"$dir/password"
    # A free port is found by trying: tinyproxy ends at once when its port is taken.
    for _ in $(seq 1 10); do
        port=$((20000 + RANDOM % 30000))
        port_open "$port" && continue
        cat >"$dir/tinyproxy.conf" <<EOF
Port $port
Listen 127.0.0.1
Timeout 60
MaxClients 20
Allow 127.0.0.1
BasicAuth $(cat "$dir/user") $(cat "$dir/password")
LogFile "$dir/tinyproxy.log"
LogLevel Info
EOF
        # timeout ends the proxy after an hour even if the clean-up never runs, and passes
        # the clean-up's TERM on to it.
        setsid timeout 3600 "$proxy" -d -c "$dir/tinyproxy.conf" </dev/null >"$dir/tinyproxy.out" 2>&1 &
        pid=$!
        echo $pid >"$dir/proxy.pid"
        for _ in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || break
            if port_open "$port"; then
                echo "$port" >"$dir/port"
                echo "tinyproxy on 127.0.0.1:$port"
                exit 0
            fi
            sleep 0.1
        done
        stop_pid_file "$dir/proxy.pid"
    done
    cat "$dir/tinyproxy.out" >&2 || true
    fail "tinyproxy did not start"
    ;;
proxy-stop)
    stop_pid_file "$dir/proxy.pid"
    ;;
*)
    fail "unknown action $action"
    ;;
esac
