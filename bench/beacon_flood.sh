#!/usr/bin/env bash
# Beacon flood benchmark: one headless instance on loopback hears 1,000 simulated peers for
# 10 seconds, first at the rate real peers would send (each every 2 s) and then as fast as a
# hostile sender might. Prints the instance's CPU use and its GET /health latency while idle
# and during each flood, side by side. Runs itself inside a network namespace of its own.
#   bench/beacon_flood.sh [BUILD_DIR]      (PEERS=1000, SECONDS_EACH=10, FAST_RATE=20000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
if [ -z "${TOVARO_BENCH_IN_NETNS:-}" ]; then
    TOVARO_BENCH_IN_NETNS=1 exec "$root/scripts/in-netns" "$0" "$@"
fi

build=${1:-$root/build}
cli=$build/tools/cli/tovaro-cli
peers=${PEERS:-1000}
seconds=${SECONDS_EACH:-10}
fast_rate=${FAST_RATE:-20000}
[ -x "$cli" ] || { echo "build tovaro-cli first ($cli)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tovaro-flood.XXXXXX")
# The driver is plain C++; built here with the guard every socket-opening tool carries.
driver=$work/beacon_flood_driver
c++ -O2 -std=c++20 -o "$driver" "$here/beacon_flood_driver.cpp" \
    "$root/tests/support/guard/netns_guard.cpp"
instance=
cleanup() {
    [ -n "$instance" ] && kill "$instance" 2>/dev/null && wait "$instance" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home/Downloads"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_DOWNLOAD_DIR="$work/home/Downloads" "$cli" receive >"$work/log" 2>&1 &
instance=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^Tovaro: receiver listening on \([0-9]*\)$/\1/p' "$work/log")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "the instance did not start: $(cat "$work/log")" >&2; exit 1; }
sleep 1

ticks() { awk '{ print $14 + $15 }' "/proc/$instance/stat"; }
hz=$(getconf CLK_TCK)

# measure LABEL [DRIVER ARGS...]: CPU use and /health latency over $seconds, optionally while
# the driver floods the discovery port.
measure() {
    local label=$1
    shift
    local flood=
    [ $# -gt 0 ] && { "$driver" 127.0.0.1 "$@" "$seconds" >"$work/sent" & flood=$!; }
    local before start
    before=$(ticks)
    start=$(date +%s.%N)
    : >"$work/latency"
    local deadline=$((SECONDS + seconds))
    while [ $SECONDS -lt $deadline ]; do
        curl -s -o /dev/null --max-time 5 -w '%{time_total}\n' "http://127.0.0.1:$port/health" \
            >>"$work/latency" || echo 5 >>"$work/latency"
        sleep 0.2
    done
    [ -n "$flood" ] && wait "$flood"
    local cpu
    cpu=$(awk -v t="$(($(ticks) - before))" -v hz="$hz" -v a="$start" -v b="$(date +%s.%N)" \
        'BEGIN { printf "%.1f", 100 * t / hz / (b - a) }')
    local heard
    heard=$(curl -s --max-time 5 "http://127.0.0.1:$port/health" | jq '.peers | length')
    sort -n "$work/latency" | awk -v label="$label" -v cpu="$cpu" -v heard="$heard" \
        -v sent="$([ -n "$flood" ] && cat "$work/sent" || echo 0)" '
        { v[NR] = $1 * 1000 }
        END {
            printf "%-28s CPU %5s%%   /health ms: median %6.1f  p95 %6.1f  max %6.1f  (%d asks)   datagrams %6d   peers listed %s\n",
                label, cpu, v[int((NR + 1) / 2)], v[int(NR * 0.95 + 0.5)], v[NR], NR, sent, heard
        }'
}

echo "instance: tovaro-cli receive on 127.0.0.1:$port; $peers simulated peers; ${seconds} s each"
measure "idle"
measure "flood at 2 s per peer" "$peers" "$((peers / 2))"
measure "flood at ${fast_rate}/s" "$peers" "$fast_rate"
sleep 11
measure "idle again (after expiry)"
