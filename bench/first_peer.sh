#!/usr/bin/env bash
# Time to first peer on a private test LAN of two hosts: `tovaro-cli receive` runs on host 2;
# each round starts a new instance on host 1 and measures from its launch to its first
# "Tovaro: discovered" line, the moment it lists host 2, by the instance's own clock
# (QT_MESSAGE_PATTERN puts the time since its start before each line), and also from its first
# beacon, which it sends right after the line "discovery UDP bound". Instances answer a
# newcomer's first beacon at once, so this is a round trip plus start-up, not up to a 2-second
# beacon interval.
#   bench/first_peer.sh [BUILD_DIR]          (ROUNDS=10)
# Prints every round, the best, the median and the worst. Needs root (network namespaces).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
# shellcheck source=on_lan.bash
source "$here/on_lan.bash"

build=${1:-$root/build}
cli=$build/tools/cli/tovaro-cli
rounds=${ROUNDS:-10}
[ -x "$cli" ] || { echo "build the tovaro-cli target first ($cli)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tovaro-first-peer.XXXXXX")
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

lan_exec 2 "$cli" receive >"$work/host2.log" 2>&1 &
for ((i = 0; i < 100; i++)); do
    grep -q "receiver listening" "$work/host2.log" && break
    sleep 0.05
done
sleep 2.5 # host 2 past its first rounds, so nothing but the answer can be heard early

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
times=()
beacon_times=()
for ((r = 1; r <= rounds; r++)); do
    log="$work/round$r.log"
    : >"$log"
    start=$(date +%s%N)
    QT_MESSAGE_PATTERN='%{time process} %{message}' \
        lan_exec --instance "round$r" 1 "$cli" receive >"$log" 2>&1 &
    job=$!
    found=
    for ((i = 0; i < 2500; i++)); do
        if grep -q " Tovaro: discovered " "$log"; then
            found=$(date +%s%N)
            break
        fi
        sleep 0.002
    done
    kill "$job" 2>/dev/null || true
    wait "$job" 2>/dev/null || true
    [ -n "$found" ] || { echo "round $r: no peer within 5 s" >&2; exit 1; }
    seconds_of() { awk -v text="$1" 'index($0, text) { print $1; exit }' "$log"; }
    ms=$(awk -v t="$(seconds_of " Tovaro: discovered ")" 'BEGIN { printf "%d", t * 1000 }')
    after_beacon=$(awk -v t="$(seconds_of " Tovaro: discovered ")" -v b="$(seconds_of " Tovaro: discovery UDP bound")" \
        'BEGIN { printf "%d", (t - b) * 1000 }')
    times+=("$ms")
    beacon_times+=("$after_beacon")
    echo "round $r: first peer $ms ms after start, $after_beacon ms after its first beacon" \
        "($(((found - start) / 1000000)) ms seen from outside)"
    sleep 0.3 # spaced beyond the answer interval, as newcomers on a real network are
done
summary() {
    local sorted
    sorted=$(printf '%s\n' "$@" | sort -n)
    echo "best $(head -n1 <<<"$sorted") ms, median $(sed -n "$((($# + 1) / 2))p" <<<"$sorted") ms," \
        "worst $(tail -n1 <<<"$sorted") ms"
}
echo "time to first peer from start: $(summary "${times[@]}") ($rounds rounds)"
echo "time to first peer from the first beacon: $(summary "${beacon_times[@]}")"
